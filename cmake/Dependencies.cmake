# Linux: the codecs, FFTW and the image libraries come from the static, position-independent copies
# scripts/build-linux-deps makes (scripts/build passes them), so that the modules import none of
# Debian's sonames. JUCE looks for libpng and libjpeg as its package loads: the prefix comes first.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(VELMORIC2_LINUX_DEPS "$ENV{VELMORIC2_LINUX_DEPS}" CACHE PATH "Prefix of the static libraries the Linux modules link")
    if(VELMORIC2_LINUX_DEPS)
        set(ENV{PKG_CONFIG_PATH} "${VELMORIC2_LINUX_DEPS}/lib/pkgconfig:$ENV{PKG_CONFIG_PATH}")
        # pkg-config's answers and the libraries found from them are cached: look again each time,
        # so that a folder configured before without the prefix drops the shared libraries.
        get_property(velmoric2_cached DIRECTORY PROPERTY CACHE_VARIABLES)
        foreach(variable IN LISTS velmoric2_cached)
            if(variable MATCHES "^(pkgcfg_lib_|__pkg_config_checked_)")
                unset(${variable} CACHE)
            endif()
        endforeach()
    endif()
endif()

find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
# The static libpng needs zlib, which its pkg-config file names only for static linking.
if(VELMORIC2_LINUX_DEPS AND TARGET pkgconfig_JUCE_IMG_LINUX_DEPS)
    find_package(ZLIB REQUIRED)
    target_link_libraries(pkgconfig_JUCE_IMG_LINUX_DEPS INTERFACE ZLIB::ZLIB)
endif()

# Debian's JUCE carries no FLAC or Ogg Vorbis sources of its own: the system codecs fill in.
pkg_check_modules(VELMORIC2_CODECS REQUIRED IMPORTED_TARGET flac vorbisfile vorbisenc vorbis ogg)
# JUCE's FFT runs on FFTW, linked statically into the shared code.
pkg_check_modules(VELMORIC2_FFTW REQUIRED IMPORTED_TARGET fftw3f)
# MP3 is decoded by libmpg123 (cross-built for Windows), never by JUCE's own decoder.
pkg_check_modules(VELMORIC2_MPG123 REQUIRED IMPORTED_TARGET libmpg123)
# The screen colour picker reads the screen through Xlib on Linux.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    pkg_check_modules(VELMORIC2_X11 REQUIRED IMPORTED_TARGET x11)
endif()
# The standalone offers JACK as a device type. JUCE compiles against JACK's headers but opens libjack
# at run time, so nothing links it and the program still starts where JACK is missing.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    pkg_check_modules(VELMORIC2_JACK REQUIRED IMPORTED_TARGET jack)
endif()

set(VELMORIC2_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_DSP_USE_STATIC_FFTW=1)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list(APPEND VELMORIC2_JUCE_DEFINITIONS JUCE_JACK=1)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Windows.cmake)

# Code that links the shared target gets its include paths and definitions without compiling JUCE again.
function(velmoric2_use_shared_code target)
    target_link_libraries(${target} PRIVATE velmoric2)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:velmoric2,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:velmoric2,COMPILE_DEFINITIONS>)
endfunction()

# GCC 12 reports a false dangling-pointer warning inside JUCE 7's ListenerList in every module.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-dangling-pointer)
endif()
