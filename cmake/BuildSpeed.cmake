# Build time: CI builds the tree three times (Linux, the fuzz targets, Windows), on machines with as
# few as two cores.

file(GLOB velmoric2_juce_module_sources ${JUCE_MODULES_DIR}/*/*.cpp)

# JUCE's modules carry line tables only in RelWithDebInfo: backtraces through JUCE keep their
# functions and lines, and the modules, the largest translation units, compile about a quarter
# faster. Our own code keeps full debug information. velmoric2_juce_line_tables (<folder>) marks
# them for the targets of another folder (source properties belong to the folder that sets them).
function(velmoric2_juce_line_tables folder)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        set_source_files_properties(${velmoric2_juce_module_sources} DIRECTORY ${folder}
            PROPERTIES COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo>:-g1>)
    endif()
endfunction()
velmoric2_juce_line_tables(${PROJECT_SOURCE_DIR})

# Our sources and each test program compile as unity builds: a few files per translation unit, so
# JUCE's headers are read and their inline code compiled once per batch, not once per file.
option(VELMORIC2_UNITY_BUILD "Compile our sources and tests in batches (CMake unity builds)" ON)
set(VELMORIC2_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")
set_source_files_properties(${velmoric2_juce_module_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# Xlib's and windows.h's macros (KeyPress, None, Bool, small, near...) break names in any later
# file of a batch: a file that includes them compiles alone. tests/ marks its own such files.
set_source_files_properties(
    ${PROJECT_SOURCE_DIR}/gui/theme/X11ScreenCapture.cpp
    ${PROJECT_SOURCE_DIR}/gui/theme/GdiScreenCapture.cpp
    ${PROJECT_SOURCE_DIR}/gui/widgets/NativeWindowState.cpp
    ${PROJECT_SOURCE_DIR}/dsp/ReservedMemory.cpp
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

function(velmoric2_unity target)
    if(VELMORIC2_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELMORIC2_UNITY_BATCH_SIZE})
        # GCC takes a batched file for a header and warns of every fixture in an anonymous
        # namespace, which is where a test file's fixtures belong.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
endfunction()

# The benchmarks are programs of one file each, all built with the same flags: they share one
# precompiled header of JUCE's module headers instead of each parsing them. (A unity batch already
# reads them once per batch, so the sources and tests gain less from one than it costs.)
option(VELMORIC2_PRECOMPILE_HEADERS "Precompile JUCE's module headers for the benchmarks" ON)
set(velmoric2_precompiled_headers
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_dsp/juce_dsp.h>
    <juce_gui_extra/juce_gui_extra.h>)

# velmoric2_precompile (<target> [REUSE_FROM <other>] [HEADERS <extra headers>...])
function(velmoric2_precompile target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "REUSE_FROM" "HEADERS")
    if(NOT VELMORIC2_PRECOMPILE_HEADERS)
        return()
    endif()
    if(arg_REUSE_FROM)
        target_precompile_headers(${target} REUSE_FROM ${arg_REUSE_FROM})
    else()
        target_precompile_headers(${target} PRIVATE ${velmoric2_precompiled_headers} ${arg_HEADERS})
    endif()
endfunction()

# lld links the static JUCE-sized programs several times faster than the BFD linker. The mingw
# build keeps its own linker.
option(VELMORIC2_LINK_WITH_LLD "Link with lld where the compiler accepts it" ON)
if(VELMORIC2_LINK_WITH_LLD AND NOT WIN32)
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=lld VELMORIC2_COMPILER_TAKES_LLD)
    if(VELMORIC2_COMPILER_TAKES_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()
