#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

// The layers below the editor must build without it: a gui/ include in core/, dsp/ or
// modulation/ would tie every effect and test to the editor's classes.
namespace
{
juce::File sourceRoot()
{
    return juce::File (__FILE__).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::StringArray filesIncludingGui (const juce::String& folder, const juce::String& pattern)
{
    juce::StringArray offenders;
    for (const auto& file : sourceRoot().getChildFile (folder).findChildFiles (juce::File::findFiles, true, pattern))
        if (file.loadFileAsString().contains ("#include \"gui/"))
            offenders.add (file.getRelativePathFrom (sourceRoot()).replaceCharacter ('\\', '/'));
    return offenders;
}
} // namespace

TEST (ProcessorSeam, NoLayerBelowTheEditorIncludesAnEditorHeader)
{
    ASSERT_TRUE (sourceRoot().getChildFile ("core/ZuEffectAudioProcessor.h").existsAsFile()) << sourceRoot().getFullPathName();

    for (const auto* folder : { "core", "dsp", "modulation" })
        EXPECT_EQ (filesIncludingGui (folder, "*.h").joinIntoString (", "), "") << folder;
    for (const auto* folder : { "dsp", "modulation" })
        EXPECT_EQ (filesIncludingGui (folder, "*.cpp").joinIntoString (", "), "") << folder;

    // The processor's source creates the editor and the randomization registry; nothing else in core/ may.
    EXPECT_EQ (filesIncludingGui ("core", "*.cpp").joinIntoString (", "), "core/ZuEffectAudioProcessor.cpp");
}
