# cmake -DSOURCE=<JUCE file> -DPATCH=<patch> -DOUTPUT=<patched copy> -DPATCH_EXECUTABLE=<patch>
#       -P PatchJuceSource.cmake
# Writes a patched copy of one of Debian's JUCE files; the file itself is never touched. JUCE's
# sources have CRLF line ends, which patch will not match against a patch file with LF ones.
file(READ "${SOURCE}" content)
string(REPLACE "\r\n" "\n" content "${content}")
file(WRITE "${OUTPUT}.orig" "${content}")
execute_process(
    COMMAND "${PATCH_EXECUTABLE}" --batch --silent --fuzz=0 --no-backup-if-mismatch --reject-file=-
            --output=${OUTPUT} --input=${PATCH} ${OUTPUT}.orig
    RESULT_VARIABLE result)
file(REMOVE "${OUTPUT}.orig")
if(NOT result EQUAL 0)
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "${PATCH} does not apply to ${SOURCE}: is this JUCE 7.0.5?")
endif()
