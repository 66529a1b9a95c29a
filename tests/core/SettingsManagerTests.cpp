/*
 * Checks how the settings store reads, keeps and writes its JSON file, and what it does with
 * content it cannot use. Round-trip tests change one store through its setters, then build a
 * second store on the same path, so the values compared come from disk and not from memory. Tests
 * of bad input write the text first and build the store afterwards. The start-up test runs a whole
 * processor in a child process, because the process-wide store would otherwise be shared with
 * other tests.
 */
#include <gtest/gtest.h>

#include "core/SettingsManager.h"
#include "core/ZuEffectAudioProcessor.h"
#include "support/TemporaryFolder.h"
#include "support/TestPlatform.h"

#include <cstdlib>

using zu::SettingsManager;

namespace
{
class SettingsFile : public ::testing::Test
{
protected:
    // Must stay declared before file, which is initialised from it. It only reserves a path, so a
    // test starts with no file there, and its destructor deletes whatever was written.
    juce::TemporaryFile temporary { ".json" };
    juce::File file = temporary.getFile();
};
} // namespace

TEST_F (SettingsFile, WithoutAFileTheStoreStartsAtItsDefaults)
{
    SettingsManager s (file);
    EXPECT_TRUE (s.getLastPresetDirectory().isEmpty());
    EXPECT_TRUE (s.getLastThemeDirectory().isEmpty());
    EXPECT_TRUE (s.getLastAudioDirectory().isEmpty());
    EXPECT_EQ (s.getLooperMode(), 1);
    EXPECT_TRUE (s.getDisplaySignalLevels());
    EXPECT_EQ (s.uiScaleStep, 0);
    EXPECT_FLOAT_EQ (s.getUiScaleValue(), -1.0f);
    EXPECT_FALSE (file.exists()) << "reading never writes";
}

TEST_F (SettingsFile, WritesTheThreeKeysInOrderWithCrLfAndNoTrailingLineEnd)
{
    SettingsManager s (file);
    // One setter call is enough to write the whole file: the two folders never set appear as empty
    // strings.
    s.setLastThemeDirectory ("C:\\Themes \"mine\"");
    const juce::String expected = "{\r\n"
                                  "  \"lastPresetDirectory\": \"\",\r\n"
                                  "  \"lastThemeDirectory\": \"C:\\\\Themes \\\"mine\\\"\",\r\n"
                                  "  \"lastAudioDirectory\": \"\"\r\n"
                                  "}";
    // Raw bytes are compared because loading as a string would skip a byte-order mark and hide it.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), expected);
    EXPECT_NE ((uint8_t) bytes[0], 0xef) << "no byte-order mark";

    SettingsManager reread (file);
    EXPECT_EQ (reread.getLastThemeDirectory(), "C:\\Themes \"mine\"");
}

TEST_F (SettingsFile, RewritesOnlyWhenAFolderChanges)
{
    SettingsManager s (file);
    s.setLastPresetDirectory ("/presets");
    // Deleting the file makes any later write visible: the store still holds "/presets" in memory,
    // so setting it again must not bring the file back.
    ASSERT_TRUE (file.deleteFile());
    s.setLastPresetDirectory ("/presets");
    EXPECT_FALSE (file.exists()) << "an equal folder writes nothing";
    // A real change recreates the file from memory, so the preset folder returns along with the
    // new audio folder.
    s.setLastAudioDirectory ("/audio");
    SettingsManager reread (file);
    EXPECT_EQ (reread.getLastPresetDirectory(), "/presets");
    EXPECT_EQ (reread.getLastAudioDirectory(), "/audio");
}

TEST_F (SettingsFile, BrokenOrForeignFilesAreIgnored)
{
    struct Case
    {
        const char* text;
        const char* theme;
        const char* preset;
    };
    // A missing key leaves its folder empty, a root that is not an object or a cut-off text yields
    // nothing, and a number is taken as its text, 42 becoming "42".
    const Case cases[] = {
        { "{ \"lastThemeDirectory\": \"/t\" }", "/t", "" },
        { "[ \"lastThemeDirectory\", \"/t\" ]", "", "" },
        { "{ \"lastThemeDirectory\": ", "", "" },
        { "not json at all", "", "" },
        { "{ \"lastPresetDirectory\": 42, \"other\": \"x\" }", "", "42" },
    };
    for (const auto& c : cases)
    {
        file.replaceWithText (c.text);
        SettingsManager s (file);
        EXPECT_EQ (s.getLastThemeDirectory(), c.theme) << c.text;
        EXPECT_EQ (s.getLastPresetDirectory(), c.preset) << c.text;
    }
}

TEST_F (SettingsFile, DeepOrOverflowingFilesKeepTheDefaultsAndStayOnDisk)
{
    // Each object here holds a usable "/p", yet the whole file is dropped. 12345678901234567890
    // has 20 digits and exceeds the signed 64-bit maximum of 9223372036854775807; the last case
    // puts nine arrays inside the object, ten levels in all.
    const juce::String cases[] = {
        juce::String::repeatedString ("[", 60000) + juce::String::repeatedString ("]", 60000),
        "{ \"lastPresetDirectory\": \"/p\", \"n\": 12345678901234567890 }",
        "{ \"lastPresetDirectory\": \"/p\", \"n\": 1e99999999999 }",
        "{ \"lastPresetDirectory\": \"/p\", \"n\": " + juce::String::repeatedString ("[", 9)
            + juce::String::repeatedString ("]", 9) + " }",
    };
    for (const auto& text : cases)
    {
        ASSERT_TRUE (file.replaceWithText (text));
        SettingsManager s (file);
        EXPECT_TRUE (s.getLastPresetDirectory().isEmpty()) << text.substring (0, 60);
        EXPECT_EQ (file.loadFileAsString(), text) << "reading never rewrites";
    }

    ASSERT_TRUE (file.replaceWithText ("{ \"lastPresetDirectory\": \"/p\", \"n\": 123456789012345678 }"));
    EXPECT_EQ (SettingsManager (file).getLastPresetDirectory(), "/p") << "18 digits still read";
}

// The process-wide store is read once, in the first processor's constructor: a fresh process with
// a fresh HOME is the only place to see that start-up.
TEST (Settings, ProcessorStartsWithDefaultsOverADeeplyNestedSettingsFile)
{
    // The threadsafe style runs the test program anew for the child, so it inherits no store
    // already built by an earlier test.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto construct = []
    {
        const auto home = zu::test::uniqueTemporaryFolder ("velmoric2-deep-settings");
        // Has to come before the default path is asked for and before the processor is built, so
        // both use the fresh home.
        zu::test::useFreshHome (home);
        const auto settingsFile = SettingsManager::getDefaultSettingsFile();
        settingsFile.getParentDirectory().createDirectory();
        settingsFile.replaceWithText (juce::String::repeatedString ("[", 60000) + juce::String::repeatedString ("]", 60000));

        // The inner lambda ends the processor's life before the clean-up below.
        const bool defaults = []
        {
            ZuEffectAudioProcessor p;
            return p.lastPresetDirectory.get().isEmpty() && p.lastThemeDirectory.get().isEmpty() && p.looperMode == 1;
        }();
        settingsFile.deleteFile();
        home.deleteRecursively();
        // std::exit does not destroy locals, so the folder is removed by hand above; the status
        // carries the result to the parent.
        std::exit (defaults ? 0 : 1);
    };
    EXPECT_EXIT (construct(), ::testing::ExitedWithCode (0), "");
}

TEST (Settings, ProcessWideStoreLivesUnderTheVendorFolder)
{
    const auto f = SettingsManager::getDefaultSettingsFile();
    EXPECT_EQ (f.getFileName(), "velmoric2_settings.json");
    EXPECT_EQ (f.getParentDirectory().getFileName(), "quorvand lumetra");
    EXPECT_EQ (&SettingsManager::getInstance(), &SettingsManager::getInstance());
}

TEST (Settings, UiScaleStepsMapToTheirValues)
{
    juce::TemporaryFile t;
    SettingsManager s (t.getFile());
    // Indexed by step: 3 gives 1.0, while 0 and the out-of-range 7 both give -1.
    const float expected[] = { -1.0f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f, -1.0f };
    for (int step = 0; step < 8; ++step)
    {
        s.uiScaleStep = step;
        EXPECT_FLOAT_EQ (s.getUiScaleValue(), expected[step]) << step;
    }
}

TEST_F (SettingsFile, OverlongFolderPathsAreNotTakenSoTheFileAlwaysReadsBack)
{
    // The slash plus maxFolderPathLength - 1 letters is exactly the limit, which must still be
    // accepted.
    const auto longest = "/" + juce::String::repeatedString ("d", SettingsManager::maxFolderPathLength - 1);
    const auto tooLong = "/" + juce::String::repeatedString ("d", 1100000);
    {
        SettingsManager s (file);
        s.setLastPresetDirectory ("/presets");
        // A refused path leaves the previous value standing instead of clearing it.
        s.setLastPresetDirectory (tooLong);
        s.setLastThemeDirectory (tooLong);
        s.setLastAudioDirectory (longest);
        EXPECT_EQ (s.getLastPresetDirectory(), "/presets");
        EXPECT_TRUE (s.getLastThemeDirectory().isEmpty());
    }
    SettingsManager reread (file);
    EXPECT_EQ (reread.getLastPresetDirectory(), "/presets");
    EXPECT_EQ (reread.getLastAudioDirectory(), longest);

    // A file written elsewhere with an overlong folder keeps the other folders.
    ASSERT_TRUE (file.replaceWithText ("{ \"lastPresetDirectory\": \"/p\", \"lastThemeDirectory\": \"/" + juce::String::repeatedString ("t", 5000) + "\" }"));
    // The theme path has 5001 characters. Length is judged per folder, so "/p" survives, unlike in
    // the files that are dropped whole.
    SettingsManager foreign (file);
    EXPECT_EQ (foreign.getLastPresetDirectory(), "/p");
    EXPECT_TRUE (foreign.getLastThemeDirectory().isEmpty());
}
