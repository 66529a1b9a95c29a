/*
 * Checks how the theme record is read from JSON, reset and written back. Constructing a
 * ThemeColours reads the default theme file, so the ThemeColours tests put a file at that path
 * first and construct the record afterwards. The ThemeFile tests save and load in a temporary
 * folder and call resetToDefaults() so that the default file has no influence. Because the default
 * path is shared state on disk, these tests need it to themselves and must not run side by side.
 */
#include <gtest/gtest.h>

#include "gui/widgets/ThemeColours.h"

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

using zu::gui::ThemeColours;

namespace
{
// Writes the default theme file for one test and removes it afterwards.
struct ScopedThemeFile
{
    // The member below is initialised before this body runs, so the path is already set. The
    // folder is created first, as writing the file needs it to exist. Text already at that path is
    // replaced, and the destructor deletes the file.
    explicit ScopedThemeFile (const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
    }
    ~ScopedThemeFile() { file.deleteFile(); }

    juce::File file = ThemeColours::getDefaultFile();
};

// Compares the colours as full ARGB values, alpha included. A change to a default has to be made
// here and in defaultThemeDocument as well.
void expectDefaults (const ThemeColours& t)
{
    EXPECT_EQ (t.backgroundColour.getARGB(), 0xFFDEDEDEu);
    EXPECT_EQ (t.fillColour.getARGB(), 0xFFFF7F00u);
    EXPECT_EQ (t.sliderTrackColour.getARGB(), 0xFF424242u);
    EXPECT_EQ (t.buttonTrackColour.getARGB(), 0xFF424242u);
    EXPECT_EQ (t.randomizableColour.getARGB(), 0xFF0080FFu);
    EXPECT_EQ (t.textColour.getARGB(), 0xFF161616u);
    EXPECT_EQ (t.outlineColour.getARGB(), 0xFF161616u);
    EXPECT_EQ (t.groupTitleBarColour.getARGB(), 0xFFC4C4C4u);
    EXPECT_EQ (t.groupTitleBarTextColour.getARGB(), 0xFF161616u);
    EXPECT_EQ (t.groupBkgColour.getARGB(), 0xFFDEDEDEu);
    EXPECT_EQ (t.buttonTextColour.getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ (t.lowFillColour.getARGB(), 0xFF7FDE00u);
    EXPECT_EQ (t.highFillColour.getARGB(), 0xFF0080FFu);
    EXPECT_EQ (t.graphLineColour.getARGB(), 0xFF0080FFu);
    EXPECT_EQ (t.modulationColour.getARGB(), 0xFF7FDE00u);
    EXPECT_EQ (t.meterBkgColour.getARGB(), 0xFF2C2C2Cu);
    EXPECT_EQ (t.disabledOverlayColour.getARGB(), 0xFFDEDEDEu);
    EXPECT_FLOAT_EQ (t.disabledOverlayAlpha, 0.5f);
    EXPECT_FALSE (t.disabledOverlayDither);
    EXPECT_EQ (t.parameterArtColour.getARGB(), 0xFF969696u);
    EXPECT_EQ (t.graphBackgroundColour.getARGB(), 0xFFDEDEDEu);
    EXPECT_EQ (t.graphGridColour.getARGB(), 0xFF808080u);
    EXPECT_FLOAT_EQ (t.graphGridAlpha, 0.3f);
    EXPECT_EQ (t.visualizerLeftColour.getARGB(), 0xFF0080FFu);
    EXPECT_EQ (t.visualizerRightColour.getARGB(), 0xFFFF7F00u);
    EXPECT_EQ (t.visualizerBackgroundColour.getARGB(), 0xFF2C2C2Cu);
    EXPECT_TRUE (t.visualizerOutline);
    EXPECT_EQ (t.tabBackgroundColour.getARGB(), 0xFFDEDEDEu);
}
} // namespace

TEST (ThemeColours, BrokenOrMissingFilesLeaveEveryDefault)
{
    {
        SCOPED_TRACE ("no file");
        // Relies on nothing being at the default path, which holds as long as each earlier test
        // cleaned up after itself.
        ThemeColours t;
        expectDefaults (t);
        EXPECT_FALSE (t.onChange);
    }
    // Covers empty text, broken JSON, valid JSON that is not an object, an empty object and an
    // object with only an unknown key.
    for (auto* text : { "", "not json {", "[1, 2, 3]", "\"a string\"", "42", "{}", "{\"unknownKey\": \"FF000000\"}" })
    {
        SCOPED_TRACE (text);
        ScopedThemeFile file (text);
        expectDefaults (ThemeColours());
    }
}

TEST (ThemeColours, ReadsColourTextsLegacyKeysAndValues)
{
    struct Case
    {
        const char* json;
        juce::uint32 slider, button, titleBar, fill;
    };
    // Colour text is read as hex digits with no alpha filled in: "#123456" gives 0x00123456, fully
    // transparent. The number 12345 is read by its digits, as 0x00012345. Empty text keeps the
    // default. The older trackColour sets both track colours, but once buttonTrackColour is
    // present it is ignored altogether, so the slider track goes back to its default. In the same
    // way groupFillColour counts only without groupTitleBarColour.
    const Case cases[] = {
        { R"({"fillColour": "FF123456"})", 0xFF424242, 0xFF424242, 0xFFC4C4C4, 0xFF123456 },
        { R"({"fillColour": "#123456"})", 0xFF424242, 0xFF424242, 0xFFC4C4C4, 0x00123456 },
        { R"({"fillColour": ""})", 0xFF424242, 0xFF424242, 0xFFC4C4C4, 0xFFFF7F00 },
        { R"({"fillColour": 12345})", 0xFF424242, 0xFF424242, 0xFFC4C4C4, 0x00012345 },
        { R"({"trackColour": "FF010203"})", 0xFF010203, 0xFF010203, 0xFFC4C4C4, 0xFFFF7F00 },
        { R"({"trackColour": "FF010203", "buttonTrackColour": "FF0A0B0C"})", 0xFF424242, 0xFF0A0B0C, 0xFFC4C4C4, 0xFFFF7F00 },
        { R"({"groupFillColour": "FF111111"})", 0xFF424242, 0xFF424242, 0xFF111111, 0xFFFF7F00 },
        { R"({"groupFillColour": "FF111111", "groupTitleBarColour": "FF222222"})", 0xFF424242, 0xFF424242, 0xFF222222, 0xFFFF7F00 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        ScopedThemeFile file (c.json);
        ThemeColours t;
        EXPECT_EQ (t.sliderTrackColour.getARGB(), c.slider);
        EXPECT_EQ (t.buttonTrackColour.getARGB(), c.button);
        EXPECT_EQ (t.groupTitleBarColour.getARGB(), c.titleBar);
        EXPECT_EQ (t.fillColour.getARGB(), c.fill);
    }

    ScopedThemeFile file (
        R"({"disabledOverlayAlpha": 0.8, "graphGridAlpha": 2, "disabledOverlayDither": true, "visualizerOutline": false})");
    ThemeColours t;
    EXPECT_FLOAT_EQ (t.disabledOverlayAlpha, 0.8f);
    // The value 2 is kept as it is; alphas are not limited to 0..1 on reading.
    EXPECT_FLOAT_EQ (t.graphGridAlpha, 2.0f);
    EXPECT_TRUE (t.disabledOverlayDither);
    EXPECT_FALSE (t.visualizerOutline);
}

TEST (ThemeColours, ResetRestoresDefaultsAndKeepsTheCallback)
{
    ScopedThemeFile file (R"({"backgroundColour": "FF000001", "tabBackgroundColour": "FF000002",
                              "disabledOverlayDither": true, "graphGridAlpha": 0.9})");
    ThemeColours t;
    // Stops the test here if the file was not read, since the reset would then have nothing to
    // undo.
    ASSERT_EQ (t.backgroundColour.getARGB(), 0xFF000001u);
    ASSERT_EQ (t.tabBackgroundColour.getARGB(), 0xFF000002u);

    int calls = 0;
    t.onChange = [&calls]
    { ++calls; };
    t.resetToDefaults();
    expectDefaults (t);
    // The callback is not one of the theme's values: the reset neither clears it nor calls it.
    ASSERT_TRUE (t.onChange);
    EXPECT_EQ (calls, 0);
}

TEST (ThemeColours, GetInstanceIsOneRecord)
{
    EXPECT_EQ (&ThemeColours::getInstance(), &ThemeColours::getInstance());
}

namespace
{
// The expected file byte for byte, so key order, spacing and the missing line break at the end all
// count. The grid alpha is the float nearest to 0.3 widened to a double, hence 0.300000011920929.
const char* const defaultThemeDocument =
    R"({"backgroundColour": "FFDEDEDE", "fillColour": "FFFF7F00", "sliderTrackColour": "FF424242", )"
    R"("buttonTrackColour": "FF424242", "randomizableColour": "FF0080FF", "textColour": "FF161616", )"
    R"("outlineColour": "FF161616", "groupTitleBarColour": "FFC4C4C4", "groupTitleBarTextColour": "FF161616", )"
    R"("groupBkgColour": "FFDEDEDE", "buttonTextColour": "FFFFFFFF", "lowFillColour": "FF7FDE00", )"
    R"("highFillColour": "FF0080FF", "graphLineColour": "FF0080FF", "modulationColour": "FF7FDE00", )"
    R"("meterBkgColour": "FF2C2C2C", "disabledOverlayColour": "FFDEDEDE", "disabledOverlayAlpha": 0.5, )"
    R"("disabledOverlayDither": false, "parameterArtColour": "FF969696", "graphBackgroundColour": "FFDEDEDE", )"
    R"("graphGridColour": "FF808080", "graphGridAlpha": 0.300000011920929, "visualizerLeftColour": "FF0080FF", )"
    R"("visualizerRightColour": "FFFF7F00", "visualizerBackgroundColour": "FF2C2C2C", "visualizerOutline": true, )"
    R"("tabBackgroundColour": "FFDEDEDE"})";

// createTempFile() only picks an unused name and creates nothing, so the folder does not exist
// until a test or a save makes it.
struct ScopedFolder
{
    juce::File folder = juce::File::createTempFile ("themes");
    ~ScopedFolder() { folder.deleteRecursively(); }
};
} // namespace

TEST (ThemeFile, DefaultThemeIsWrittenAsOneExactLineEveryTime)
{
    ScopedFolder temp;
    const auto file = temp.folder.getChildFile ("not yet/there/a.thm");
    ThemeColours t;
    t.resetToDefaults();
    t.saveToFile (file);
    ASSERT_TRUE (file.existsAsFile()) << "the missing folders are created";

    juce::MemoryBlock first;
    // The raw bytes are compared, because reading the file as text could hide a difference in its
    // encoding.
    ASSERT_TRUE (file.loadFileAsData (first));
    EXPECT_EQ (first.toString(), juce::String (defaultThemeDocument));

    t.saveToFile (file);
    juce::MemoryBlock second;
    ASSERT_TRUE (file.loadFileAsData (second));
    EXPECT_EQ (first, second);
    EXPECT_EQ (temp.folder.getChildFile ("not yet/there").getNumberOfChildFiles (juce::File::findFiles), 1)
        << "no temporary file is left behind";
}

TEST (ThemeFile, SavedThemeLoadsBackWithEveryMember)
{
    ScopedFolder temp;
    const auto file = temp.folder.getChildFile ("round.thm");
    ThemeColours written;
    written.resetToDefaults();
    // The values set here all differ from the defaults, so a member lost in saving or loading
    // shows up as a difference. The 0x80 alpha checks that transparency survives too.
    written.fillColour = juce::Colour (0x80123456);
    written.tabBackgroundColour = juce::Colour (0xFF010203);
    written.disabledOverlayAlpha = 0.25f;
    written.disabledOverlayDither = true;
    written.graphGridAlpha = 1.0f;
    written.visualizerOutline = false;
    written.saveToFile (file);
    // A whole number is still written with its decimal point.
    EXPECT_TRUE (file.loadFileAsString().contains ("\"graphGridAlpha\": 1.0,"));

    ThemeColours read;
    read.resetToDefaults();
    ASSERT_TRUE (read.loadFromFile (file));
    // Comparing the two JSON texts covers all the members that are written without naming them one
    // by one.
    EXPECT_EQ (read.toJsonText(), written.toJsonText());
    EXPECT_EQ (read.fillColour.getARGB(), 0x80123456u);
}

TEST (ThemeFile, LoadReportsWhetherTheFileHeldAnObjectAndChangesNothingOtherwise)
{
    ScopedFolder temp;
    temp.folder.createDirectory();
    struct Case
    {
        const char* name;
        const char* text; // nullptr: no file at all
        bool loaded;
        juce::uint32 background;
        float alpha;
    };
    // Too many digits keep the last eight, so "123456789" becomes 0x23456789. Text without a hex
    // digit reads as 0, unlike empty text, which leaves the colour alone. An empty object still
    // counts as loaded.
    const Case cases[] = {
        { "missing", nullptr, false, 0xFF0000AA, 0.5f },
        { "not json", "{ nope", false, 0xFF0000AA, 0.5f },
        { "array", "[1, 2]", false, 0xFF0000AA, 0.5f },
        { "plain value", "7", false, 0xFF0000AA, 0.5f },
        { "empty object", "{}", true, 0xFF0000AA, 0.5f },
        { "alpha not clamped", R"({"disabledOverlayAlpha": 2})", true, 0xFF0000AA, 2.0f },
        { "alpha as text", R"({"disabledOverlayAlpha": "0.25"})", true, 0xFF0000AA, 0.25f },
        { "nine digits", R"({"backgroundColour": "123456789"})", true, 0x23456789, 0.5f },
        { "no digits", R"({"backgroundColour": "xyz"})", true, 0x00000000, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.folder.getChildFile (juce::String (c.name) + ".thm");
        if (c.text != nullptr)
            file.replaceWithText (c.text);

        ThemeColours t;
        t.resetToDefaults();
        // A colour that is not the default shows that a missing key keeps the current value and
        // does not reset it.
        t.backgroundColour = juce::Colour (0xFF0000AA);
        EXPECT_EQ (t.loadFromFile (file), c.loaded);
        EXPECT_EQ (t.backgroundColour.getARGB(), c.background);
        EXPECT_FLOAT_EQ (t.disabledOverlayAlpha, c.alpha);
    }

    ThemeColours t;
    EXPECT_FALSE (t.loadFromFile (temp.folder)) << "a folder is not a theme file";

    const auto deep = temp.folder.getChildFile ("deep.thm");
    // JUCE's JSON parser calls itself for each level, so 60000 open brackets could exhaust the
    // stack if they reached it.
    deep.replaceWithText (juce::String::repeatedString ("[", 60000) + juce::String::repeatedString ("]", 60000));
    EXPECT_FALSE (t.loadFromFile (deep)) << "nesting too deep for the parser is refused before parsing";
}

TEST (ThemeColours, NumbersNoFloatHoldsReadAsTheDefaultSoTheSavedThemeIsTheLoadedOne)
{
    // The largest float is about 3.4e38, so the first two fit a double but no float, and 1e400 is
    // too large even for a double.
    for (const char* number : { "1e300", "-1e39", "1e400" })
    {
        SCOPED_TRACE (number);
        ScopedThemeFile file (juce::String (R"({"fillColour": "FF123456", "disabledOverlayAlpha": )") + number
                              + R"(, "graphGridAlpha": )" + number + "}");
        ThemeColours loaded;
        EXPECT_FLOAT_EQ (loaded.disabledOverlayAlpha, 0.5f);
        EXPECT_FLOAT_EQ (loaded.graphGridAlpha, 0.3f);
        EXPECT_EQ (loaded.fillColour.getARGB(), 0xFF123456u) << "the rest of the file is still read";

        // Overwrites the scoped file, so the next record reads what was saved and not the text
        // written above.
        ASSERT_TRUE (loaded.saveToDefaultFile());
        ThemeColours reread;
        EXPECT_FLOAT_EQ (reread.disabledOverlayAlpha, loaded.disabledOverlayAlpha);
        EXPECT_FLOAT_EQ (reread.graphGridAlpha, loaded.graphGridAlpha);
    }
}

#if ! JUCE_WINDOWS
TEST (ThemeColours, ADeviceOrPipeAsTheThemeFileLeavesTheDefaults)
{
    const auto file = ThemeColours::getDefaultFile();
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    // Reading this device never reaches an end, so a reader that waits for the end of the file
    // would not return.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (file, true));
    {
        ThemeColours t; // read the link at construction: no endless read, no abort
        expectDefaults (t);
        EXPECT_FALSE (t.loadFromFile (file));
    }
    file.deleteFile();
    // Opening a pipe to read normally blocks until someone opens it to write, and nobody does
    // here, so a plain open would hang the test.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    {
        ThemeColours t;
        expectDefaults (t);
    }
    file.deleteFile();
}
#endif
