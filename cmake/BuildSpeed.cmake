# Build time. Most of a translation unit of ours is JUCE's module headers, parsed again for each of
# hundreds of files (sources, tests, benchmarks, in three builds): they are parsed once per target
# into a precompiled header instead.
option(VELMORIC2_PRECOMPILE_HEADERS "Precompile JUCE's module headers for our sources, tests and benchmarks" ON)

set(velmoric2_precompiled_headers
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_dsp/juce_dsp.h>
    <juce_gui_extra/juce_gui_extra.h>)

# JUCE's own module sources set switches before they include their headers, so they compile as
# they are.
file(GLOB velmoric2_juce_module_sources ${JUCE_MODULES_DIR}/*/*.cpp)
set_source_files_properties(${velmoric2_juce_module_sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

# velmoric2_precompile (<target> [REUSE_FROM <other>] [HEADERS <extra headers>...]): targets built
# with the same flags (the benchmarks, the fuzz targets) share one precompiled header.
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

# Our sources and each test program also compile as unity builds: a few files per translation
# unit, so JUCE's headers are read and their inline code compiled once per batch, not per file.
option(VELMORIC2_UNITY_BUILD "Compile our sources and tests in batches (CMake unity builds)" ON)
set(VELMORIC2_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")
set_source_files_properties(${velmoric2_juce_module_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# Xlib's headers define macros (KeyPress, None, Bool...) that break JUCE names in any later file.
# Source file properties belong to the folder that sets them: tests/ marks its own such files.
set_source_files_properties(${PROJECT_SOURCE_DIR}/gui/theme/X11ScreenCapture.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

function(velmoric2_unity target)
    if(VELMORIC2_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELMORIC2_UNITY_BATCH_SIZE})
    endif()
endfunction()
