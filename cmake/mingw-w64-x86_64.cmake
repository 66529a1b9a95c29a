# Cross-compiling for Windows x64 with Debian's mingw-w64. The -posix compilers: the default win32
# thread model has no std::mutex or std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMORIC2_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMORIC2_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMORIC2_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMORIC2_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VELMORIC2_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VELMORIC2_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# The cross-built libraries (scripts/build-mingw-deps) and mingw's own sysroot; build tools such
# as juceaide still come from the host.
set(VELMORIC2_MINGW_DEPS "$ENV{VELMORIC2_MINGW_DEPS}" CACHE PATH "Prefix of the cross-built libraries")
set(CMAKE_FIND_ROOT_PATH /usr/${VELMORIC2_MINGW_TRIPLE} ${VELMORIC2_MINGW_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the cross-built libraries, never the host's.
if(VELMORIC2_MINGW_DEPS)
    set(ENV{PKG_CONFIG_LIBDIR} "${VELMORIC2_MINGW_DEPS}/lib/pkgconfig:/usr/${VELMORIC2_MINGW_TRIPLE}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Only Windows' own DLLs may be imported: the C and C++ runtimes and winpthreads go in statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Tests run through Wine, each in the Wine prefix CTest allots it (scripts/test-windows).
if(NOT CMAKE_CROSSCOMPILING_EMULATOR AND EXISTS /usr/lib/wine/wine64)
    get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run ABSOLUTE)
endif()
