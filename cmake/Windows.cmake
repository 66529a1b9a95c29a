# Windows x64 builds (cross-compiled with cmake/mingw-w64-x86_64.cmake): what Debian's Linux JUCE
# finds on its own there comes from the cross-built libraries (scripts/build-mingw-deps).
if(NOT WIN32)
    return()
endif()

# Static archives only: mingw's zlib also comes as an import library for zlib1.dll.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
# Debian's JUCE is built without its bundled image codecs, and its CMake package links them only on
# Linux: the shared code links libpng and libjpeg itself.
pkg_check_modules(VELMORIC2_IMAGE_CODECS REQUIRED IMPORTED_TARGET libpng libjpeg)
# The static FLAC library exports nothing: its headers must not ask for DLL imports.
list(APPEND VELMORIC2_JUCE_DEFINITIONS FLAC__NO_DLL)
# libmpg123's file opener, which comes in with its reader code, joins Unicode paths with shlwapi's
# functions; its pkg-config file does not say so.
target_link_libraries(PkgConfig::VELMORIC2_MPG123 INTERFACE shlwapi)


# Paths compiled into the test programs name the build machine's files: under Wine through its
# Z: drive, which maps the Unix root.
if(CMAKE_CROSSCOMPILING)
    set(VELMORIC2_TEST_PATH_PREFIX "Z:")
endif()
