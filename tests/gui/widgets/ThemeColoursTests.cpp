#include <gtest/gtest.h>

#include "gui/widgets/ThemeColours.h"

using zu::gui::ThemeColours;

namespace
{
// Writes the default theme file for one test and removes it afterwards.
struct ScopedThemeFile
{
    explicit ScopedThemeFile (const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
    }
    ~ScopedThemeFile() { file.deleteFile(); }

    juce::File file = ThemeColours::getDefaultFile();
};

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
        ThemeColours t;
        expectDefaults (t);
        EXPECT_FALSE (t.onChange);
    }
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
    EXPECT_FLOAT_EQ (t.graphGridAlpha, 2.0f);
    EXPECT_TRUE (t.disabledOverlayDither);
    EXPECT_FALSE (t.visualizerOutline);
}

TEST (ThemeColours, ResetRestoresDefaultsAndKeepsTheCallback)
{
    ScopedThemeFile file (R"({"backgroundColour": "FF000001", "tabBackgroundColour": "FF000002",
                              "disabledOverlayDither": true, "graphGridAlpha": 0.9})");
    ThemeColours t;
    ASSERT_EQ (t.backgroundColour.getARGB(), 0xFF000001u);
    ASSERT_EQ (t.tabBackgroundColour.getARGB(), 0xFF000002u);

    int calls = 0;
    t.onChange = [&calls]
    { ++calls; };
    t.resetToDefaults();
    expectDefaults (t);
    ASSERT_TRUE (t.onChange);
    EXPECT_EQ (calls, 0);
}

TEST (ThemeColours, GetInstanceIsOneRecord)
{
    EXPECT_EQ (&ThemeColours::getInstance(), &ThemeColours::getInstance());
}
