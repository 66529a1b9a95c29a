# JUCE 7.0.5's VST3 client copies each host block into scratch buffers sized for the block length
# announced in setupProcessing, so a longer block writes past them; and it hands a host's NaN and
# out-of-range values to the parameters as they come. The VST3 compiles a copy of Debian's
# wrapper patched at build time (juce-vst3-wrapper.patch) instead of the original.
find_program(VELMORIC2_PATCH_EXECUTABLE patch REQUIRED)

get_target_property(velmoric2_juce_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(velmoric2_juce_client "${velmoric2_juce_modules}/juce_audio_plugin_client")
set(velmoric2_wrapper_patch "${CMAKE_CURRENT_LIST_DIR}/juce-vst3-wrapper.patch")
set(velmoric2_patched_wrapper "${CMAKE_BINARY_DIR}/juce-patched/juce_VST3_Wrapper.cpp")

add_custom_command(OUTPUT "${velmoric2_patched_wrapper}"
    COMMAND ${CMAKE_COMMAND}
            "-DSOURCE=${velmoric2_juce_client}/VST3/juce_VST3_Wrapper.cpp"
            "-DPATCH=${velmoric2_wrapper_patch}"
            "-DOUTPUT=${velmoric2_patched_wrapper}"
            "-DPATCH_EXECUTABLE=${VELMORIC2_PATCH_EXECUTABLE}"
            -P "${CMAKE_CURRENT_LIST_DIR}/PatchJuceSource.cmake"
    DEPENDS "${velmoric2_juce_client}/VST3/juce_VST3_Wrapper.cpp" "${velmoric2_wrapper_patch}"
            "${CMAKE_CURRENT_LIST_DIR}/PatchJuceSource.cmake"
    COMMENT "Patching JUCE's VST3 wrapper"
    VERBATIM)

# The VST3 format's wrapper sources reach velmoric2_VST3 through JUCE's interface target: its one
# VST3 translation unit (which only includes the wrapper) is replaced by the patched copy.
get_target_property(velmoric2_client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(LENGTH velmoric2_client_sources velmoric2_count_before)
list(FILTER velmoric2_client_sources EXCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
list(LENGTH velmoric2_client_sources velmoric2_count_after)
math(EXPR velmoric2_count_removed "${velmoric2_count_before} - ${velmoric2_count_after}")
if(NOT velmoric2_count_removed EQUAL 1)
    message(FATAL_ERROR "JUCE's VST3 wrapper target does not compile juce_audio_plugin_client_VST3.cpp: is this JUCE 7.0.5?")
endif()
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES
    ${velmoric2_client_sources} "${velmoric2_patched_wrapper}")
# The copy's own includes ("../utility/...") resolve against the original's folder.
set_source_files_properties("${velmoric2_patched_wrapper}" PROPERTIES
    INCLUDE_DIRECTORIES "${velmoric2_juce_client}/VST3")
