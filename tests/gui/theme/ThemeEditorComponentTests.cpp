#include <gtest/gtest.h>

#include "gui/shell/SecretThemeEditorWindow.h"
#include "gui/theme/ThemeEditorComponent.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "support/TemporaryFolder.h"
#include "tests/support/MessagePump.h"

using namespace zu::gui;

namespace
{
// Answers for the dialogs: each request waits until the test completes it.
struct ThemeEditorDesktopServices final : DesktopServices
{
    // Records the request and returns at once, as a real asynchronous chooser would. A later
    // request replaces a callback that is still waiting.
    void chooseFile (const FileRequest& request, std::function<void (const juce::File&)> onChosen) override
    {
        requests.push_back (request);
        pendingChoice = std::move (onChosen);
    }
    void ask (const Question& question, std::function<void (bool)> onAnswer) override
    {
        questions.push_back (question);
        pendingAnswer = std::move (onAnswer);
    }
    void revealInFileManager (const juce::File& file) override { revealed.push_back (file); }

    void choose (const juce::File& file)
    {
        // Calling an empty std::function would throw, so a missing request is reported as a test
        // failure instead. The exchange clears the slot before the call, so a callback that opens
        // another dialog does not have its new request wiped, and one request cannot be answered
        // twice.
        if (pendingChoice == nullptr)
            ADD_FAILURE() << "no file chooser is open";
        else
            std::exchange (pendingChoice, {}) (file);
    }
    // Needs a question to have been asked first; the slot is emptied before the call, as in
    // choose.
    void answer (bool confirmed) { std::exchange (pendingAnswer, {}) (confirmed); }

    std::vector<FileRequest> requests;
    std::vector<Question> questions;
    std::vector<juce::File> revealed;
    std::function<void (const juce::File&)> pendingChoice;
    std::function<void (bool)> pendingAnswer;
};

struct ThemeEditorFixture : ::testing::Test
{
    ThemeEditorFixture()
    {
        // The file and the record are reset before the editor is built, so its rows start from the
        // defaults whatever an earlier test left behind.
        ThemeColours::getDefaultFile().deleteFile();
        ThemeColours::getInstance().resetToDefaults();
        folder.createDirectory();
        editor = std::make_unique<ThemeEditorComponent> (lookAndFeel, settings, services);
        editor->onThemeChanged = [this]
        { ++themeChanges; };
        editor->onDirectoryChanged = [this] (const juce::String& path)
        { directories.push_back (path); };
    }
    ~ThemeEditorFixture() override
    {
        // The editor goes first: its callbacks write to members of this fixture, and those
        // declared after it would otherwise be destroyed while it still exists.
        editor.reset();
        folder.deleteRecursively();
        ThemeColours::getDefaultFile().deleteFile();
        ThemeColours::getInstance().resetToDefaults();
    }

    ThemeColours& theme() { return ThemeColours::getInstance(); }
    // The button's own action, at once: a posted click can still be on its way when the pump finds
    // the queue empty (seen under Wine), and the chooser's answer would then come before the request.
    void click (const char* button)
    {
        auto& b = editor->getButton (button);
        // A failed assertion leaves this helper but not the calling test; it prevents the call
        // through an empty function below.
        ASSERT_TRUE (b.onClick != nullptr);
        b.onClick();
        zu::test::pumpMessages();
    }
    // Lets the re-theme intervals pass, so that the next change re-themes at once.
    void settle()
    {
        // One tick delivers any changes held back, and a following quiet tick ends the interval;
        // the third is spare. Held-back changes would raise themeChanges here, so counts taken
        // before and after can differ.
        for (int i = 0; i < 3; ++i)
            editor->timerCallback();
    }

    // Must come before settings, whose path is built from it. The folder itself is created later,
    // in the constructor body.
    juce::File folder = zu::test::uniqueTemporaryFolder ("themes");
    zu::SettingsManager settings { folder.getChildFile ("settings.json") };
    ThemeEditorDesktopServices services;
    zuCustomLookAndFeel lookAndFeel;
    std::unique_ptr<ThemeEditorComponent> editor;
    int themeChanges = 0;
    std::vector<juce::String> directories;
};
} // namespace

TEST_F (ThemeEditorFixture, RowsShowTheRecordAndSitWhereTheListSaysAtTheInitialSize)
{
    // Stops the test if rows are missing, since indices up to 23 are used below.
    ASSERT_EQ (editor->getNumColourRows(), 24);
    EXPECT_EQ (editor->getColourRow (0).getSwatch().getButtonText(), "DEDEDE");
    EXPECT_FLOAT_EQ (editor->getDisabledAlphaRow().value, 0.5f);
    // The value passes through a float, and 0.3 has no exact float form, hence the tolerance.
    EXPECT_NEAR (editor->getGridAlphaRow().getSlider().getValue(), 0.3, 1e-6);
    EXPECT_TRUE (editor->getOutlineToggle().getToggleState());
    EXPECT_FALSE (editor->getDitherToggle().getToggleState());

    using R = juce::Rectangle<int>;
    // The button row ends at y 800, 10 pixels above the bottom of an editor 810 high, and
    // neighbouring buttons are 4 apart: 10 + 50 + 4 = 64.
    EXPECT_EQ (editor->getButton ("Store").getBounds(), R (10, 770, 50, 30));
    EXPECT_EQ (editor->getButton ("Init").getBounds(), R (64, 770, 50, 30));
    EXPECT_EQ (editor->getButton ("Load").getBounds(), R (334, 770, 50, 30));
    EXPECT_EQ (editor->getButton ("Folder").getBounds(), R (388, 770, 52, 30));
    EXPECT_EQ (editor->getViewport().getBounds(), R (10, 10, 430, 755));
    EXPECT_EQ (editor->getContent().getBounds(), R (0, 0, 410, 766));
    // The furthest scroll position is the content height less the visible height: 766 - 755 = 11.
    EXPECT_EQ (editor->getViewport().getVerticalScrollBar().getMaximumRangeLimit()
                   - editor->getViewport().getVerticalScrollBar().getCurrentRangeSize(),
               11.0)
        << "the list scrolls by 11 pixels";

    // Entries start at y 5 and follow every 28 pixels. Colour row 18 stands in slot 19, at 5 + 19
    // * 28 = 537, because the disabled-overlay entry takes slot 16. With 27 slots and 5 pixels at
    // the end, the content is 5 + 27 * 28 + 5 = 766 high.
    EXPECT_EQ (editor->getColourRow (0).getBounds(), R (0, 5, 410, 26));
    EXPECT_EQ (editor->getColourRow (18).getLabel().getText(), "Graph Line");
    EXPECT_EQ (editor->getColourRow (18).getBounds(), R (0, 537, 410, 26));
    EXPECT_EQ (editor->getColourRow (23).getBounds(), R (0, 733, 410, 26));
    // The slider row and the dither toggle share one slot: 370 + 40 = 410, the full width.
    EXPECT_EQ (editor->getDisabledAlphaRow().getBounds(), R (0, 453, 370, 26));
    EXPECT_EQ (editor->getDitherToggle().getBounds(), R (370, 453, 40, 26));
    EXPECT_EQ (editor->getGridAlphaRow().getBounds(), R (0, 593, 410, 26));
    EXPECT_EQ (editor->getOutlineToggle().getBounds(), R (0, 705, 410, 26));
}

TEST_F (ThemeEditorFixture, EveryChangeReachesTheRecordAtOnceAndTheEditorAtMostOncePerInterval)
{
    auto& fillRow = editor->getColourRow (1);
    // All five clicks are handled by the single pump below, within one interval. An odd number
    // leaves the colour inverted: FF becomes 00, 7F becomes 80 and 00 becomes FF.
    for (int i = 0; i < 5; ++i)
        fillRow.getButton (2).triggerClick(); // "inv"
    zu::test::pumpMessages();
    EXPECT_EQ (theme().fillColour.getARGB(), 0xFF0080FFu) << "five inversions of FFFF7F00";
    EXPECT_EQ (lookAndFeel.fillColour.getARGB(), 0xFF0080FFu) << "the look-and-feel follows every step";
    EXPECT_EQ (themeChanges, 1) << "the first change re-themes at once, the rest wait";

    editor->timerCallback();
    EXPECT_EQ (themeChanges, 2) << "the held-back changes arrive together";
    // Nothing is held back now, so this tick reports nothing and ends the interval, which is why
    // the slider change below is passed on at once.
    editor->timerCallback();
    EXPECT_EQ (themeChanges, 2);

    editor->getDisabledAlphaRow().getSlider().setValue (0.75, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (theme().disabledOverlayAlpha, 0.75f);
    EXPECT_EQ (themeChanges, 3) << "after a quiet interval a change re-themes at once";

    settle();
    editor->getDitherToggle().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (theme().disabledOverlayDither);
    EXPECT_EQ (themeChanges, 4);
}

TEST_F (ThemeEditorFixture, RandomiseHonoursEachRowsFlagAndInvertTwiceRestoresEverything)
{
    // With all flags cleared except that of row 5, any other colour that changes shows that the
    // flag was ignored.
    for (int i = 0; i < editor->getNumColourRows(); ++i)
        editor->getColourRow (i).randomizable = false;
    editor->getColourRow (5).randomizable = true; // "Text"
    juce::Random seeded (7);
    editor->random = &seeded;

    const auto before = theme().toJsonText();
    click ("Rnd");
    EXPECT_EQ (themeChanges, 1);
    EXPECT_NE (theme().textColour.getARGB(), 0xFF161616u);
    EXPECT_EQ (theme().textColour.getAlpha(), 255);
    EXPECT_EQ (editor->getColourRow (5).colour, theme().textColour);
    EXPECT_EQ (theme().backgroundColour.getARGB(), 0xFFDEDEDEu) << "rows whose flag is cleared keep their colour";
    EXPECT_FLOAT_EQ (theme().disabledOverlayAlpha, 0.5f) << "numbers and flags are never randomised";

    // Writing to the record does not update the rows by itself; refreshFromTheme brings them into
    // line before the inversion.
    theme().fillColour = juce::Colour (0x80102030);
    editor->refreshFromTheme();
    // Taken after the random step, so that the final comparison covers the whole record, including
    // the new text colour.
    const auto beforeInversion = theme().toJsonText();
    settle();
    // Row 1's flag was cleared above, yet its colour is inverted: the flag restrains Rnd, not Inv.
    // The alpha of 80 stays while 102030 becomes EFDFCF.
    click ("Inv");
    EXPECT_EQ (theme().fillColour.getARGB(), 0x80EFDFCFu) << "alpha is never changed";
    settle();
    click ("Inv");
    EXPECT_EQ (theme().toJsonText(), beforeInversion);
    EXPECT_NE (before, beforeInversion);
}

TEST_F (ThemeEditorFixture, InitResetsTheLiveThemeAndDeleteAsksFirst)
{
    // Set directly in the record, because Store writes the live record, not what the rows display.
    theme().fillColour = juce::Colour (0xFF112233);
    click ("Store");
    const auto stored = ThemeColours::getDefaultFile().loadFileAsString();
    ASSERT_TRUE (stored.contains ("FF112233"));

    settle();
    click ("Init");
    EXPECT_EQ (theme().fillColour.getARGB(), 0xFFFF7F00u);
    EXPECT_EQ (editor->getColourRow (1).getSwatch().getButtonText(), "FF7F00");
    EXPECT_EQ (ThemeColours::getDefaultFile().loadFileAsString(), stored) << "Init leaves the stored file alone";

    // An unsaved colour makes a refused deletion visible: both the file and this live value must
    // survive the answer no. After yes, the file is gone and the live theme is back at its
    // defaults.
    theme().fillColour = juce::Colour (0xFF445566);
    click ("Del");
    ASSERT_EQ (services.questions.size(), 1u);
    EXPECT_EQ (services.questions[0].title, "Delete Theme");
    EXPECT_EQ (services.questions[0].message,
               "Are you sure you want to delete the theme file?\nThis will revert to defaults on next load.");
    EXPECT_EQ (services.questions[0].confirmText, "Delete");
    services.answer (false);
    EXPECT_TRUE (ThemeColours::getDefaultFile().existsAsFile());
    EXPECT_EQ (theme().fillColour.getARGB(), 0xFF445566u);

    click ("Del");
    services.answer (true);
    EXPECT_FALSE (ThemeColours::getDefaultFile().existsAsFile());
    EXPECT_EQ (theme().fillColour.getARGB(), 0xFFFF7F00u);

    // Stores again because the confirmed deletion removed the file, and the last check needs one
    // that could be deleted.
    click ("Store");
    click ("Del");
    // The question is still open when the editor is destroyed, so its callback must find out that
    // the editor is gone before doing anything.
    editor.reset();
    services.answer (true);
    EXPECT_TRUE (ThemeColours::getDefaultFile().existsAsFile()) << "a closed editor's question does nothing";
}

TEST_F (ThemeEditorFixture, SaveAsForcesTheExtensionAndAsksBeforeReplacingAnotherFile)
{
    struct Case
    {
        const char* chosen;
        const char* written;
    };
    // A missing extension is added, a different one is replaced, and .THM is kept because case
    // does not matter.
    const Case cases[] = { { "mytheme", "mytheme.thm" }, { "mytheme.json", "mytheme.thm" }, { "dark.THM", "dark.THM" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        // The first two cases write the same file. Without this deletion the second would find it
        // present and raise a question, which the check after the loop forbids.
        folder.getChildFile (c.written).deleteFile();
        click ("Save As");
        ASSERT_FALSE (services.requests.empty());
        EXPECT_EQ (services.requests.back().title, "Save Theme As...");
        EXPECT_EQ (services.requests.back().patterns, "*.thm");
        EXPECT_TRUE (services.requests.back().saving);
        EXPECT_TRUE (services.requests.back().warnAboutOverwriting);
        services.choose (folder.getChildFile (c.chosen));
        EXPECT_TRUE (folder.getChildFile (c.written).existsAsFile());
    }
    EXPECT_TRUE (services.questions.empty());
    EXPECT_EQ (settings.getLastThemeDirectory(), folder.getFullPathName());
    EXPECT_EQ (directories.front(), folder.getFullPathName());

    // The chooser's own overwrite warning covers the name picked, song.mp3, but the file written
    // is song.thm. The editor therefore has to ask about the renamed target itself.
    const auto other = folder.getChildFile ("song.thm");
    other.replaceWithText ("keep me");
    click ("Save As");
    services.choose (folder.getChildFile ("song.mp3"));
    ASSERT_EQ (services.questions.size(), 1u) << "the renamed target exists: ask again";
    services.answer (false);
    EXPECT_EQ (other.loadFileAsString(), "keep me");
    click ("Save As");
    services.choose (folder.getChildFile ("song.mp3"));
    services.answer (true);
    EXPECT_TRUE (other.loadFileAsString().startsWith ("{\"backgroundColour\""));

    const auto requests = services.requests.size();
    click ("Save As");
    // An empty file means that the chooser was cancelled. The count must grow by just the one
    // request made here, so no second dialog opens.
    services.choose ({});
    EXPECT_EQ (services.requests.size(), requests + 1);
}

TEST_F (ThemeEditorFixture, LoadRefreshesOnlyOnAnObjectAndRemembersTheFolderEitherWay)
{
    click ("Load");
    services.choose ({});
    EXPECT_TRUE (settings.getLastThemeDirectory().isEmpty()) << "a cancelled load changes nothing";

    const auto good = folder.getChildFile ("good.thm");
    good.replaceWithText (R"({"fillColour": "FF0A0B0C", "graphGridAlpha": 0.9})");
    click ("Load");
    EXPECT_EQ (services.requests.back().title, "Load Theme...");
    EXPECT_FALSE (services.requests.back().saving);
    services.choose (good);
    EXPECT_EQ (theme().fillColour.getARGB(), 0xFF0A0B0Cu);
    EXPECT_EQ (editor->getColourRow (1).getSwatch().getButtonText(), "0A0B0C");
    EXPECT_NEAR (editor->getGridAlphaRow().getSlider().getValue(), 0.9, 1e-6);
    EXPECT_EQ (themeChanges, 1);

    const auto sub = folder.getChildFile ("sub");
    sub.createDirectory();
    const auto bad = sub.getChildFile ("bad.thm");
    // Valid JSON, but an array rather than an object, so the load must fail. It lies in a
    // different folder from the good file, which makes the remembered folder distinguishable.
    bad.replaceWithText ("[1]");
    // With the interval over, a re-theme wrongly caused by the failed load would show in the
    // counter at once instead of being held back.
    settle();
    click ("Load");
    services.choose (bad);
    EXPECT_EQ (settings.getLastThemeDirectory(), sub.getFullPathName()) << "the folder is kept even when the load fails";
    EXPECT_EQ (themeChanges, 1);
    EXPECT_EQ (theme().fillColour.getARGB(), 0xFF0A0B0Cu);

    click ("Load");
    EXPECT_EQ (services.requests.back().startFolder, sub);
    // Answers the open request with a cancel, which leaves the remembered folder in place for the
    // next step.
    services.choose ({});
    sub.deleteRecursively();
    click ("Load");
    EXPECT_EQ (services.requests.back().startFolder, juce::File::getSpecialLocation (juce::File::userDesktopDirectory))
        << "a stored folder that is gone falls back to the desktop";
    services.choose ({});
}

TEST_F (ThemeEditorFixture, FolderIsCreatedAndShownThroughTheSeam)
{
    const auto themeFolder = ThemeColours::getDefaultFile().getParentDirectory();
    themeFolder.deleteRecursively();
    click ("Folder");
    EXPECT_TRUE (themeFolder.isDirectory());
    ASSERT_EQ (services.revealed.size(), 1u);
    EXPECT_EQ (services.revealed[0], themeFolder);
}

TEST (SecretThemeEditorWindow, OneWindowPerEditorThatDeletesItselfWhenClosed)
{
    zuCustomLookAndFeel lookAndFeel;
    // Passed by reference and filled in by showOrBringToFront. It becomes null when the window is
    // deleted, which tells the next call whether to create a window or reuse one.
    juce::Component::SafePointer<SecretThemeEditorWindow> window;
    int themeChanges = 0;
    SecretThemeEditorWindow::showOrBringToFront (window, lookAndFeel, [&]
                                                 { ++themeChanges; },
                                                 {});
    ASSERT_NE (window.getComponent(), nullptr);
    auto* first = window.getComponent();
    // The window exists, so the empty callbacks given here are not taken over: applyThemeChange
    // below still reaches the counter from the first call.
    SecretThemeEditorWindow::showOrBringToFront (window, lookAndFeel, {}, {});
    EXPECT_EQ (window.getComponent(), first);

    EXPECT_EQ (window->getName(), "Theme Editor");
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_EQ (window->getEditor().getBounds().getWidth(), 450);
    EXPECT_EQ (window->getEditor().getBounds().getHeight(), 810);
    window->getEditor().applyThemeChange();
    EXPECT_EQ (themeChanges, 1);

    window->closeButtonPressed();
    // Null before messages are pumped, so closing deletes the window immediately. The pump
    // afterwards clears whatever the window left in the queue.
    EXPECT_EQ (window.getComponent(), nullptr);
    zu::test::pumpMessages();
}
