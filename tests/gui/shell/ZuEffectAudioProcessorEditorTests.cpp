/*
 * Exercises the plug-in's editor window against a real processor: scaling and window size, tabs
 * built late, slot buttons, presets, theme colours, host menus, randomise and reset. A fixture
 * owns the processor and opens an editor on it, with desktop dialogs replaced by a recorder that
 * answers inside the call. Tests set the stored scale before opening, because the editor reads it
 * while it is constructed, then call its handlers directly. Work the editor posts arrives when
 * messages are pumped, and fades advance when audio blocks run. Settings and theme colours are
 * shared by the whole test program, so tests that change them put them back.
 */
#include <gtest/gtest.h>

#include "core/SettingsManager.h"
#include "core/ZuEffectAudioProcessor.h"
#include "gui/panels/EffectPanelFrame.h"
#include "gui/panels/pre/AdvancedParameterPanel.h"
#include "gui/shell/DesktopServices.h"
#include "gui/shell/PostTabContent.h"
#include "gui/shell/PreTabContent.h"
#include "gui/shell/SettingsPanel.h"
#include "gui/shell/ZuEffectAudioProcessorEditor.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/ThemeColours.h"
#include "gui/widgets/TwoValueHorizontalSlider.h"
#include "gui/widgets/zuRandomizableSlider.h"
#include "support/MessagePump.h"
#include "support/ProcessorDriver.h"

#include <cmath>
#include <vector>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace
{
using Editor = ZuEffectAudioProcessorEditor;

// Stands in for the file chooser and the alert boxes. Each request is recorded and answered before
// the call returns, so a test can check the result of a save or load on the next line, without
// pumping messages.
struct EditorDesktopServices final : zu::gui::DesktopServices
{
    void chooseFile (const FileRequest& request, std::function<void (const juce::File&)> onChosen) override
    {
        requests.push_back (request);
        onChosen (nextChoice);
    }
    void ask (const Question& question, std::function<void (bool)> onAnswer) override
    {
        questions.push_back (question);
        onAnswer (true);
    }
    void revealInFileManager (const juce::File&) override {}

    // A default-constructed file stands for a cancelled chooser. Set this before the editor asks,
    // since the answer is given at once.
    juce::File nextChoice;
    std::vector<FileRequest> requests;
    std::vector<Question> questions;
};

// Counts how often the editor fetches a menu's contents. The counter belongs to the host context,
// and the reference lets a const method raise it; an empty menu is returned, so there are no items
// to pick.
struct FakeHostMenu final : juce::HostProvidedContextMenu
{
    explicit FakeHostMenu (int& count)
        : shown (count) {}
    juce::PopupMenu getEquivalentPopupMenu() const override
    {
        ++shown;
        return {};
    }
    void showNativeMenu (juce::Point<int>) const override {}
    int& shown;
};

// Plays the host. It records the parameter of each request, including those it refuses, so a test
// can tell "the host was not asked" from "the host had no menu". The interface method is const,
// hence the mutable records.
struct FakeHostContext final : juce::AudioProcessorEditorHostContext
{
    std::unique_ptr<juce::HostProvidedContextMenu> getContextMenuForParameter (const juce::AudioProcessorParameter* parameter) const override
    {
        asked.push_back (parameter);
        return offerMenu ? std::make_unique<FakeHostMenu> (menusShown) : nullptr;
    }
    mutable std::vector<const juce::AudioProcessorParameter*> asked;
    mutable int menusShown = 0;
    // When false the host answers with a null menu, a reply the editor has to accept.
    bool offerMenu = true;
};

// An undoable step whose effect is a plain count: perform adds one, undo takes one away. Both
// return true, because the undo manager treats false as a failed action.
struct CountingAction final : juce::UndoableAction
{
    explicit CountingAction (int& v)
        : value (v) {}
    bool perform() override { return ++value, true; }
    bool undo() override { return --value, true; }
    int& value;
};

// Base for most tests here. The processor lives in the driver, which is declared first and so
// outlives the editor that refers to it.
struct EditorFixture : ::testing::Test
{
    zu::test::ProcessorDriver driver;
    ZuEffectAudioProcessor& processor = driver.processor;
    std::unique_ptr<Editor> editor;
    EditorDesktopServices desktop;

    ~EditorFixture() override
    {
        editor.reset();
        zu::test::pumpMessages();
    }

    // Constructs the new editor before the assignment destroys the old one, so a second call would
    // briefly have two editors on one processor. A test that opens several in turn resets the
    // pointer first.
    Editor& open()
    {
        editor = std::make_unique<Editor> (processor);
        editor->setDesktopServices (&desktop);
        return *editor;
    }

    // Audio blocks with the message thread's work in between, as a running host delivers them.
    void run (int blocks, float level = 0.0f)
    {
        for (int i = 0; i < blocks; ++i)
        {
            // The test signal is a sine of 0.05 radians per sample with the given peak. One period
            // is about 126 samples, so a block of 512 holds some four of them and its peak comes
            // close to the level. The default level of 0 gives silence, enough to move fades
            // along.
            driver.process (512, [level] (int, int64_t n)
                            { return level * (float) std::sin (0.05 * (double) n); });
            zu::test::pumpMessages();
        }
    }

    // Reads the plain value, such as -6 for a gain in decibels, whereas getValue() on a parameter
    // gives the normalised 0 to 1.
    float raw (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
    void setParameter (const char* id, float plain) { driver.set (id, plain); }
};
} // namespace

TEST_F (EditorFixture, OpensAtTheBaseSizeAndScalesWithinHalfToDoubleAtItsAspectRatio)
{
    processor.uiScale = 1.0f;
    // The processor hands over ownership of the editor it creates, so the test holds it in its own
    // pointer rather than in the fixture's.
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
    ASSERT_NE (created, nullptr);
    EXPECT_EQ (created->getWidth(), Editor::baseWidth);
    EXPECT_EQ (created->getHeight(), Editor::baseHeight);
    EXPECT_TRUE (created->isResizable());

    auto* constrainer = created->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are the 1400 x 930 base size times 0.5 and times 2: 700 x 465 and 2800 x 1860.
    EXPECT_EQ (constrainer->getMinimumWidth(), 700);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2800);
    EXPECT_EQ (constrainer->getMinimumHeight(), 465);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1860);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1400.0 / 930.0);
}

TEST_F (EditorFixture, TakesTheProcessorsNotificationsThroughTheCoreInterface)
{
    processor.uiScale = 1.0f;
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
    // The processor knows its editor only as the JUCE base class, so the interface is reached by a
    // cross cast. That yields null if the editor stops inheriting it, and nothing would fail at
    // compile time.
    auto* notifications = dynamic_cast<zu::core::EditorNotifications*> (created.get());
    ASSERT_NE (notifications, nullptr) << "the processor would never refresh this editor's header";

    // Writing the flag does not touch the open editor; the art disappears once the notification
    // makes the editor read the flag again.
    processor.parameterArtEnabled = false;
    notifications->refreshHeaderSettings();
    auto& real = dynamic_cast<Editor&> (*created);
    EXPECT_EQ (real.getHeaderRefreshCount(), 1);
    EXPECT_FALSE (real.parameterArt->isVisible());
}

TEST (EditorScaleRule, FitsTheCanvasToTheDisplayInFivePercentSteps)
{
    // The smaller of width / 1400 and height / 930 decides, rounded down to a multiple of 0.05 and
    // held between 0.5 and 1. For 1366 x 728 the ratios are 0.976 and 0.783, giving 0.75. For 1920
    // x 1050 the ratio 1.129 is capped at 1. A height of 929 gives 0.999 and so 0.95, one pixel
    // costing a whole step. For 400 x 300 the ratio 0.286 is raised to 0.5. Without a display the
    // scale is 1.
    const struct
    {
        std::optional<juce::Rectangle<int>> area;
        float expected;
    } cases[] {
        { juce::Rectangle<int> (0, 0, 1366, 728), 0.75f },
        { juce::Rectangle<int> (0, 0, 1920, 1050), 1.0f },
        { juce::Rectangle<int> (0, 0, 1400, 929), 0.95f },
        { juce::Rectangle<int> (0, 0, 400, 300), 0.5f },
        { std::nullopt, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (Editor::fitScaleToDisplay (c.area), c.expected) << (c.area ? c.area->toString() : "no display");
}

TEST_F (EditorFixture, OpeningScaleFollowsTheStoredScaleWithTheHalfScaleFloorOnTheWindowToo)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // The expected value comes from the same rule and the machine's own display, so the first case
    // holds on any screen and also without one.
    const auto fitted = Editor::fitScaleToDisplay (display != nullptr ? std::optional (display->userArea) : std::nullopt);
    // With nothing stored (0) the settings step decides: step 0 fits the display, step 4 means
    // 1.25. A stored scale wins over both; 0.3 is raised to 0.5, but 2.5 opens at 3500 x 2325,
    // beyond the 2800 the resize limits allow. Heights are truncated: 930 x 1.25 = 1162.5 becomes
    // 1162.
    const struct
    {
        float stored;
        int settingsStep;
        float lookAndFeelScale;
        int width, height;
    } cases[] {
        { 0.0f, 0, fitted, (int) (1400 * fitted), (int) (930 * fitted) },
        { 0.0f, 4, 1.25f, 1750, 1162 },
        { 0.3f, 0, 0.5f, 700, 465 },
        { 1.25f, 0, 1.25f, 1750, 1162 },
        { 2.5f, 0, 2.5f, 3500, 2325 },
    };
    auto& settings = zu::SettingsManager::getInstance();
    for (const auto& c : cases)
    {
        processor.uiScale = c.stored;
        settings.uiScaleStep = c.settingsStep;
        auto& e = open();
        EXPECT_FLOAT_EQ (e.lookAndFeel.uiScale, c.lookAndFeelScale) << c.stored;
        EXPECT_EQ (e.getWidth(), c.width) << c.stored;
        EXPECT_EQ (e.getHeight(), c.height) << c.stored;
        // Opening writes the scale it settled on back to the processor, so even a stored 0 has
        // become a usable number afterwards.
        EXPECT_GE (processor.uiScale, 0.5f) << c.stored;
        editor.reset();
    }
    // The settings object is shared by the whole test program; a step left at 4 would change the
    // opening size wherever no scale is stored.
    settings.uiScaleStep = 0;
}

TEST_F (EditorFixture, UpdateTimerFollowsTheProcessorsScaleAndWritesBackWhatItCouldNotTake)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    // The rows build on each other. 0.3 is raised to 0.5 and the correction is written back. 0 and
    // -1 are no scales at all: the window keeps the 0.5 of the row before, and the stored value
    // stays as it was. Reordering the rows would change what those two should expect.
    const struct
    {
        float stored;
        float lookAndFeelScale, processorAfter;
        int width;
    } steps[] {
        { 1.25f, 1.25f, 1.25f, 1750 },
        { 0.3f, 0.5f, 0.5f, 700 },
        { 0.0f, 0.5f, 0.0f, 700 },
        { -1.0f, 0.5f, -1.0f, 700 },
        { 2.0f, 2.0f, 2.0f, 2800 },
    };
    for (const auto& step : steps)
    {
        processor.uiScale = step.stored;
        // Called by hand, since the timer does not run until the messages posted during opening
        // have been handled.
        e.updateTimer.timerCallback();
        EXPECT_FLOAT_EQ (e.lookAndFeel.uiScale, step.lookAndFeelScale) << step.stored;
        EXPECT_FLOAT_EQ (processor.uiScale, step.processorAfter) << step.stored;
        EXPECT_EQ (e.getWidth(), step.width) << step.stored;
    }
}

TEST_F (EditorFixture, SizeChangesSetTheScaleAndAreStoredOnlyAfterTheScaleCheck)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    // 2100 / 1400 and 1395 / 930 are both 1.5. The look follows the size at once, while storing
    // waits until the opening messages have run.
    e.setSize (2100, 1395);
    EXPECT_FLOAT_EQ (e.lookAndFeel.uiScale, 1.5f);
    EXPECT_FLOAT_EQ (processor.uiScale, 1.0f) << "sizes imposed while opening are not stored";

    zu::test::pumpMessages();
    // Off the aspect ratio by a pixel, the smaller quotient wins: 697 / 930 = 0.7495 against 1050
    // / 1400 = 0.75. The header still spans the full width and is 52 pixels high, from 70 x 0.7495
    // = 52.46 truncated.
    e.setSize (1050, 697);
    EXPECT_FLOAT_EQ (e.lookAndFeel.uiScale, 697.0f / 930.0f);
    EXPECT_FLOAT_EQ (processor.uiScale, 697.0f / 930.0f);
    EXPECT_EQ (e.header.getBounds(), juce::Rectangle<int> (0, 0, 1050, (int) (70 * e.lookAndFeel.uiScale)));
}

// A host that embeds the editor in a small window first and gives it its size a moment later.
TEST_F (EditorFixture, ASizeImposedWhileOpeningIsLaidOutButNeitherStoredNorAskedForAgain)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    e.setSize (320, 200);
    zu::test::pumpMessages();
    // Gives delayed work a quarter of a second to fall due, so that a late request for another
    // size would show in the bounds checked below.
    juce::Thread::sleep (250);
    zu::test::pumpMessages();
    // At this point the look is at 0.5 and the processor still holds 1.0. The tick must not take
    // that difference for a new scale chosen by the user and resize the window.
    e.updateTimer.timerCallback();
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 320, 200)) << "no other size was asked of the host";
    // 320 / 1400 is 0.23, below the floor, so the contents are drawn at 0.5 and do not fit; the
    // window itself keeps the host's size.
    EXPECT_FLOAT_EQ (e.lookAndFeel.uiScale, 0.5f);
    EXPECT_FLOAT_EQ (processor.uiScale, 1.0f) << "the passing size is not the user's scale";

    e.setSize (1400, 930);
    EXPECT_FLOAT_EQ (e.lookAndFeel.uiScale, 1.0f);
    // The width decides here: 1050 / 1400 = 0.75, while 698 / 930 is slightly more.
    e.setSize (1050, 698);
    EXPECT_FLOAT_EQ (processor.uiScale, 0.75f) << "after opening the host's size is stored";
    e.updateTimer.timerCallback();
    EXPECT_EQ (e.getWidth(), 1050);
}

// A standalone window never grows past its display's user area, whichever way the scale is chosen.
TEST_F (EditorFixture, AStandaloneWindowStaysWithinTheDisplaysUserArea)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        GTEST_SKIP() << "no display";
    const auto area = display->userArea;
    // Two ways to ask for 200 %: through the scale, and through the window size as when dragging
    // an edge. Both have to end at the same limit.
    const std::function<void (Editor&)> choices[] {
        [] (Editor& e)
        { e.setScale (2.0f); },
        [] (Editor& e)
        { e.setSize (2800, 1860); },
    };
    for (size_t i = 0; i < std::size (choices); ++i)
    {
        SCOPED_TRACE (i);
        // The wrapper type is picked up by the next processor constructed on this thread. It is
        // put back straight after, or processors made later would count as standalone too.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        ZuEffectAudioProcessor standalone;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        standalone.uiScale = 1.0f;
        {
            Editor e (standalone);
            juce::DocumentWindow window ("velmoric2", juce::Colours::black, 0);
            // The window refers to the editor without owning it and takes its size from it. Being
            // declared after the editor, it is also destroyed first.
            window.setContentNonOwned (&e, true);
            window.setTopLeftPosition (area.getPosition());
            window.addToDesktop();
            window.setVisible (true);
            zu::test::pumpMessages();

            choices[i](e);
            zu::test::pumpMessages();
            const auto scale = e.lookAndFeel.uiScale;
            // These two bounds presuppose a display that holds the canvas at 100 % and not at 200
            // %.
            EXPECT_LT (scale, 2.0f);
            EXPECT_GE (scale, 1.0f);
            EXPECT_LE (window.getHeight(), area.getHeight());
            EXPECT_LE (window.getWidth(), area.getWidth());
            // Window height minus editor height is what the title bar takes. With 26 pixels of it
            // and a user area 1050 high, 1.10 gives 1023 + 26 = 1049 and fits, while 1.15 would
            // need about 1095. The check goes by height, so it expects height to be the limiting
            // side.
            EXPECT_GT ((float) window.getHeight() - e.getHeight() + 930.0f * (scale + 0.05f), (float) area.getHeight()) << "the largest 5 % step that fits";
            // What is stored is the scale that fitted, not the 2.0 that was asked for.
            EXPECT_FLOAT_EQ (standalone.uiScale, scale);
            window.clearContentComponent();
        }
        // The editor and window are gone by now, but the processor still exists for messages that
        // were left in the queue.
        zu::test::pumpMessages();
    }
}

// 200 % chosen in the settings panel on a screen too small for it, with the window opened below the
// top of the screen: the window takes the largest scale that fits, moves up into the user area, and
// the panel shows what it took, naming the choice when that is no entry of its list.
TEST_F (EditorFixture, AScaleTooLargeForTheScreenMovesTheWindowInsideAndThePanelSaysWhatItTook)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        GTEST_SKIP() << "no display";
    // The machine's real display, then a small laptop screen injected through the editor's own
    // lookup, so that the small case is tested whatever the tests run on.
    const struct
    {
        juce::Rectangle<int> userArea;
        bool injected;
    } screens[] { { display->userArea, false }, { { 0, 0, 1366, 768 }, true } };

    for (const auto& screen : screens)
    {
        SCOPED_TRACE (screen.userArea.toString().toStdString());
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        ZuEffectAudioProcessor standalone;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        // Starting at half size leaves the window small at its offset position, so that growing it
        // is what forces the move.
        standalone.uiScale = 0.5f;
        {
            Editor e (standalone);
            if (screen.injected)
                e.findUserArea = [area = screen.userArea] (juce::Rectangle<int>)
                { return std::optional (area); };
            juce::DocumentWindow window ("velmoric2", juce::Colours::black, 0);
            window.setContentNonOwned (&e, true);
            // With the top 46 pixels down, a window that uses nearly the full height would hang
            // over the bottom edge. The test passes only if the window is moved as well as limited
            // in size.
            window.setTopLeftPosition (screen.userArea.getPosition() + juce::Point<int> (100, 46));
            window.addToDesktop();
            window.setVisible (true);
            zu::test::pumpMessages();

            e.header.showSettingsPanel();
            auto* panel = e.header.getSettingsPanel();
            ASSERT_NE (panel, nullptr);
            // The synchronous notification runs the panel's change handler within this call; the
            // pump afterwards delivers what the handler posted.
            panel->uiScaleBox.setSelectedId (6, juce::sendNotificationSync); // "200%"
            zu::test::pumpMessages();

            const auto scale = e.lookAndFeel.uiScale;
            EXPECT_LT (scale, 2.0f);
            // A window's bounds leave out a native frame, which has to fit on the screen as well.
            // The border stays zero when there is no peer or the peer does not report a frame.
            juce::BorderSize<int> frame;
            if (auto* peer = window.getPeer())
                if (const auto native = peer->getFrameSizeIfPresent())
                    frame = *native;
            const auto framed = frame.addedTo (window.getBounds());
            EXPECT_TRUE (screen.userArea.contains (framed)) << framed.toString() << " with its frame";

            const auto percent = juce::roundToInt (scale * 100.0f);
            const auto text = panel->uiScaleBox.getText();
            // The list has entries in steps of 25 %. A window that took 75 % shows "75%" as a
            // normal selection; one that took 80 % shows "200% (80% fits)".
            if (percent % 25 == 0)
                EXPECT_EQ (text, juce::String (percent) + "%") << "an entry of the list";
            else
                EXPECT_EQ (text, "200% (" + juce::String (percent) + "% fits)");
            // A combo box reports the id 0 while its text is not one of its items.
            EXPECT_EQ (panel->uiScaleBox.getSelectedId() != 0, percent % 25 == 0);
            window.clearContentComponent();
        }
        zu::test::pumpMessages();
    }
}

TEST_F (EditorFixture, ParentOnlyShrinksTheEditorWhenMoreThanTwoPixelsSmaller)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    juce::Component parent;
    // Two pixels short in both directions, which is tolerated: the editor keeps its 1400. Three
    // pixels short, below, makes it shrink until it fits.
    parent.setSize (1398, 928);
    parent.addChildComponent (e);
    e.parentSizeChanged();
    EXPECT_EQ (e.getWidth(), 1400);

    parent.setSize (1397, 927);
    e.parentSizeChanged();
    EXPECT_LT (e.getWidth(), 1400);
    EXPECT_LE (e.getHeight(), 927);
    parent.removeChildComponent (&e);
}

TEST_F (EditorFixture, LayoutAtScaleOneAndOneAndAHalf)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    // Each length is scaled and truncated by itself, so the second row is not the first times 1.5.
    // The next button is placed from the right edge: 2100 - 15 - 37 = 2048, where 1365 x 1.5 would
    // give 2047. The two tab labels overlap by one pixel at either scale: 10 + 100 - 1 = 109 and
    // 15 + 150 - 1 = 164.
    const struct
    {
        float scale;
        juce::Rectangle<int> header, preLabel, toneLabel, prev, slotA, next, viewport, spot;
    } cases[] {
        { 1.0f, { 0, 0, 1400, 70 }, { 10, 77, 100, 24 }, { 109, 77, 100, 24 }, { 1146, 75, 25, 24 }, { 1173, 75, 30, 24 }, { 1365, 75, 25, 24 }, { 0, 100, 1400, 580 }, { 1145, 18, 16, 16 } },
        { 1.5f, { 0, 0, 2100, 105 }, { 15, 115, 150, 36 }, { 164, 115, 150, 36 }, { 1720, 112, 37, 36 }, { 1760, 112, 45, 36 }, { 2048, 112, 37, 36 }, { 0, 150, 2100, 870 }, { 1717, 27, 24, 24 } },
    };
    for (const auto& c : cases)
    {
        e.setScale (c.scale);
        EXPECT_EQ (e.header.getBounds(), c.header) << c.scale;
        EXPECT_EQ (e.preTabLabel.getBounds(), c.preLabel) << c.scale;
        EXPECT_EQ (e.toneTabLabel.getBounds(), c.toneLabel) << c.scale;
        EXPECT_EQ (e.prevSlotButton.getBounds(), c.prev) << c.scale;
        EXPECT_EQ (e.slotButtons[0].getBounds(), c.slotA) << c.scale;
        EXPECT_EQ (e.nextSlotButton.getBounds(), c.next) << c.scale;
        EXPECT_EQ (e.tabViewport.getBounds(), c.viewport) << c.scale;
        // The parameter art and the looper overlay lie exactly over the viewport, so they have to
        // move with it at each scale change.
        EXPECT_EQ (e.parameterArt->getBounds(), c.viewport) << c.scale;
        EXPECT_EQ (e.looperOverlay->getBounds(), c.viewport) << c.scale;
        EXPECT_EQ (e.themeEditorSpot.getBounds(), c.spot) << c.scale;
        // The bottom section starts where the viewport ends and completes the window: 100 + 580 +
        // 250 = 930, and 150 + 870 + 375 = 1395 at 1.5.
        EXPECT_EQ (e.bottomSection->getBounds(), juce::Rectangle<int> (0, c.viewport.getBottom(), c.header.getWidth(), (int) (250 * c.scale))) << c.scale;
        EXPECT_EQ (e.toneTab->getHeight(), (int) (580 * c.scale)) << c.scale;
    }
}

TEST_F (EditorFixture, TabsAreBuiltByPostedMessagesAfterTheWindowExists)
{
    processor.uiScale = 1.0f;
    processor.selectedTab = 7;
    auto& e = open();
    EXPECT_EQ (e.getCurrentTab(), 0) << "an out-of-range stored tab opens Pre";
    // The tab components exist and can be shown right after construction; their contents are
    // filled in later. The update timer waits for that too, so its callback does not meet a
    // half-built editor on its own.
    EXPECT_FALSE (e.preTabBuilt || e.toneTabBuilt || e.postTabBuilt);
    EXPECT_FALSE (e.updateTimer.isTimerRunning());
    EXPECT_TRUE (e.preTab->isVisible());
    EXPECT_FALSE (e.toneTab->isVisible());
    EXPECT_EQ (e.tabViewport.getViewedComponent(), e.preTab.get());

    zu::test::pumpMessages();
    EXPECT_TRUE (e.preTabBuilt && e.toneTabBuilt && e.postTabBuilt);
    EXPECT_TRUE (e.updateTimer.isTimerRunning());
}

TEST_F (EditorFixture, PreTabIsBuiltOnlyWhenSelected)
{
    processor.uiScale = 1.0f;
    // With Post selected, the posted messages still build Tone and Post, but Pre stays empty until
    // someone selects it.
    processor.selectedTab = 2;
    auto& e = open();
    zu::test::pumpMessages();
    EXPECT_TRUE (e.toneTabBuilt && e.postTabBuilt);
    EXPECT_FALSE (e.preTabBuilt);

    // Clicking the label twice before the posted build runs builds once and shows the content.
    juce::ModifierKeys mods;
    // The event is made by hand with the label as its component; that is how the editor's handler
    // can tell which tab was clicked.
    const auto press = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &e.preTabLabel, &e.preTabLabel, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    e.mouseDown (press);
    e.mouseDown (press);
    EXPECT_EQ (e.getCurrentTab(), 0);
    EXPECT_EQ (processor.selectedTab, 0);
    // Selecting switches the viewport, the stored tab and the label colours at once. The expensive
    // build is left to a message, so the click itself stays quick.
    EXPECT_EQ (e.tabViewport.getViewedComponent(), e.preTab.get());
    EXPECT_FALSE (e.preTabBuilt);
    EXPECT_EQ (e.preTabLabel.findColour (juce::Label::textColourId), e.lookAndFeel.fillColour);
    EXPECT_EQ (e.toneTabLabel.findColour (juce::Label::textColourId), e.lookAndFeel.textColour);
    zu::test::pumpMessages();
    EXPECT_TRUE (e.preTabBuilt);
    EXPECT_TRUE (e.preTab->isBuilt());
}

TEST_F (EditorFixture, DeletingTheEditorWithMessagesPendingLeavesThemWithNothingToDo)
{
    processor.uiScale = 0.3f;
    processor.selectedTab = 1;
    open();
    // The editor goes while its opening messages are still queued. A callback that kept a plain
    // pointer to it would touch freed memory in the pump below; the pause brings delayed callbacks
    // into the test as well.
    editor.reset();
    zu::test::pumpMessages();
    juce::Thread::sleep (250);
    zu::test::pumpMessages();
    // The 0.3 was already corrected to 0.5 during opening, so it does not depend on the messages.
    EXPECT_FLOAT_EQ (processor.uiScale, 0.5f);
    EXPECT_EQ (processor.selectedTab, 1);
}

TEST_F (EditorFixture, ThemeChangesReachEveryOpenEditor)
{
    processor.uiScale = 1.0f;
    ZuEffectAudioProcessor second;
    second.uiScale = 1.0f;
    auto& first = open();
    auto other = std::make_unique<Editor> (second);

    auto& theme = zu::gui::ThemeColours::getInstance();
    // Changing a colour and announcing the change are separate steps, as onChange is a plain
    // function object. There is one such hook for the program, so it has to serve each open
    // editor, not just the latest.
    const auto notify = [&theme] (juce::Colour fill)
    {
        theme.fillColour = fill;
        ASSERT_TRUE (theme.onChange);
        theme.onChange();
    };
    notify (juce::Colours::orange);
    EXPECT_EQ (first.lookAndFeel.fillColour, juce::Colours::orange);
    EXPECT_EQ (other->lookAndFeel.fillColour, juce::Colours::orange);
    EXPECT_EQ (first.preTabLabel.findColour (juce::Label::textColourId), juce::Colours::orange);

    editor.reset();
    notify (juce::Colours::purple);
    EXPECT_EQ (other->lookAndFeel.fillColour, juce::Colours::purple) << "closing one editor silenced the other";

    other.reset();
    // The last editor to close has to clear the hook, or the next theme change would call into a
    // deleted editor.
    EXPECT_FALSE (theme.onChange);
    theme.resetToDefaults();
}

// An opaque editor spares its window the background fill, so it must then paint every pixel itself.
TEST_F (EditorFixture, TheEditorIsOpaqueWhileItsBackgroundIsAndThenCoversEveryPixel)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    zu::test::pumpMessages();
    auto& theme = zu::gui::ThemeColours::getInstance();
    const auto standard = theme.backgroundColour;
    struct Case
    {
        const char* what;
        juce::Colour background;
        bool opaque;
    };
    // The order matters: the third row shows that opacity returns after a translucent background
    // had switched it off. The translucent row skips the pixel check, since the window fills in
    // behind it.
    const Case cases[] {
        { "the default theme", standard, true },
        { "a translucent background", standard.withAlpha (0.5f), false },
        { "an opaque background again", juce::Colours::darkslategrey, true },
    };
    for (const auto& c : cases)
    {
        theme.backgroundColour = c.background;
        ASSERT_TRUE (theme.onChange);
        theme.onChange();
        EXPECT_EQ (e.isOpaque(), c.opaque) << c.what;
        if (! c.opaque)
            continue;
        // The image starts fully transparent, so a pixel that neither the editor nor a child
        // paints keeps an alpha below 255 and is counted.
        juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
        {
            juce::Graphics g (image);
            e.paintEntireComponent (g, true);
        }
        int uncovered = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                uncovered += image.getPixelAt (x, y).getAlpha() < 255 ? 1 : 0;
        EXPECT_EQ (uncovered, 0) << c.what;
    }
    theme.resetToDefaults();
    // The editor is still open, so it is told about the restored colours as well.
    theme.onChange();
}

TEST_F (EditorFixture, TunerOverlayLifeCycle)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    setParameter ("tunerEnabled", 1.0f);
    e.setTunerButtonState (true);
    ASSERT_TRUE (e.isTunerShown());
    EXPECT_TRUE (processor.tunerActive.load());
    EXPECT_EQ (e.modalBackground->getParentComponent(), &e);
    EXPECT_EQ (e.modalBackground->getBounds(), e.getLocalBounds());
    // Centred in the window: (1400 - 600) / 2 = 400 and (930 - 400) / 2 = 265. At 1.5 the vertical
    // offset is 397.5, truncated to 397.
    EXPECT_EQ (e.tunerDisplay->getBounds(), juce::Rectangle<int> (400, 265, 600, 400));
    auto* display = e.tunerDisplay.get();

    e.setScale (1.5f);
    EXPECT_EQ (e.tunerDisplay->getBounds(), juce::Rectangle<int> (600, 397, 900, 600));

    e.updateTimer.timerCallback();

    // A click on the dark background closes the tuner in the next message-loop turn.
    e.modalBackground->onClick ({ 1, 1 });
    EXPECT_TRUE (e.isTunerShown());
    zu::test::pumpMessages();
    EXPECT_FALSE (e.isTunerShown());
    EXPECT_EQ (e.modalBackground, nullptr);
    EXPECT_FALSE (processor.tunerActive.load());
    // Closing by click also switches the parameter off, so that the parameter and the window do
    // not contradict each other.
    EXPECT_EQ (raw ("tunerEnabled"), 0.0f);

    e.setTunerButtonState (true);
    EXPECT_EQ (e.tunerDisplay.get(), display) << "the display is kept for the next opening";
    e.setTunerButtonState (false);
    EXPECT_FALSE (e.isTunerShown());
    EXPECT_FALSE (processor.tunerActive.load());
}

TEST_F (EditorFixture, HostMenuGoesThroughTheHostContextWhenThereIsOne)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    auto* slotB = processor.parameters.getParameter ("selectSlotB");

    // No host context is set yet; these calls only have to return without doing anything.
    e.slotButtons[1].onAltClick ({ 5, 5 });
    e.makeHostMenuById() ("inputGain", { 5, 5 });

    FakeHostContext host;
    e.setHostContext (&host);
    e.slotButtons[1].onAltClick ({ 5, 5 });
    e.nextSlotButton.onRightClickAt ({ 5, 5 });
    e.makeHostMenuById() ("inputGain", { 5, 5 });
    // An unknown id and a null parameter are stopped in the editor and do not reach the host,
    // which is why they are absent from the expected list.
    e.makeHostMenuById() ("noSuchParameter", { 5, 5 });
    e.makeHostMenuByParameter() (nullptr, { 5, 5 });
    // The host is asked about the output gain but offers no menu: four requests, three menus.
    host.offerMenu = false;
    e.makeHostMenuByParameter() (processor.parameters.getParameter ("outputGain"), { 5, 5 });

    const std::vector<const juce::AudioProcessorParameter*> expected { slotB, processor.parameters.getParameter ("snapshotSlotNext"), processor.parameters.getParameter ("inputGain"), processor.parameters.getParameter ("outputGain") };
    EXPECT_EQ (host.asked, expected);
    EXPECT_EQ (host.menusShown, 3);
    // The host context is a local that ends before the fixture's editor does, so the editor has to
    // let go of it here.
    e.setHostContext (nullptr);
}

TEST_F (EditorFixture, SlotButtonsShowThePendingSlotAndStepThroughTheParameters)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    const auto colours = [&e] (int i)
    {
        return std::pair (e.slotButtons[(size_t) i].findColour (juce::TextButton::buttonColourId), e.slotButtons[(size_t) i].findColour (juce::TextButton::textColourOffId));
    };
    const auto selected = std::pair (e.lookAndFeel.fillColour, e.lookAndFeel.backgroundColour);
    const auto unselected = std::pair (e.lookAndFeel.backgroundColour, e.lookAndFeel.textColour);
    EXPECT_EQ (colours (0), selected);
    EXPECT_EQ (colours (1), unselected);
    // Slot buttons react when pressed, the step buttons when released.
    EXPECT_TRUE (e.slotButtons[0].getTriggeredOnMouseDown());
    EXPECT_FALSE (e.nextSlotButton.getTriggeredOnMouseDown());
    EXPECT_EQ (e.nextSlotButton.getTooltip(), "Next snapshot slot");
    EXPECT_EQ (e.prevSlotButton.findColour (juce::TextButton::buttonColourId), juce::Colours::transparentBlack);

    e.slotButtons[1].onClick();
    EXPECT_EQ (colours (1), selected) << "the chosen slot lights up before the switch has faded";
    EXPECT_EQ (colours (0), unselected);
    // Twenty blocks are 10240 samples, long enough for the fade and the slot switch behind it to
    // finish.
    run (20);
    EXPECT_EQ (processor.slotManager.getCurrentSlot(), 1);

    // Stepping works through a parameter used as a trigger: the click raises it to 1, and it is
    // back at 0 once the step has been taken. If it stayed up, the next click would make no change
    // to react to.
    e.nextSlotButton.onClick();
    EXPECT_EQ (raw ("snapshotSlotNext"), 1.0f);
    run (20);
    EXPECT_EQ (raw ("snapshotSlotNext"), 0.0f) << "the step parameter never stays up";
    EXPECT_EQ (processor.slotManager.getCurrentSlot(), 2);

    e.prevSlotButton.onClick();
    run (20);
    EXPECT_EQ (processor.slotManager.getCurrentSlot(), 1);
    // The steps went through parameters instead of a slot button, so the tick is what brings the
    // button colours in line with the current slot.
    e.updateTimer.timerCallback();
    EXPECT_EQ (colours (1), selected);
    EXPECT_EQ (colours (2), unselected);
}

TEST_F (EditorFixture, UndoAndRedoFollowTheUndoManager)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    // With nothing to undo or redo, both calls must be harmless.
    e.undo();
    e.redo();

    int value = 0;
    processor.undoManager.beginNewTransaction();
    // The undo manager takes ownership of the action and performs it at once, hence the 1. The new
    // transaction keeps it apart from earlier changes, so one undo takes back just this step.
    processor.undoManager.perform (new CountingAction (value));
    ASSERT_EQ (value, 1);
    e.undo();
    EXPECT_EQ (value, 0);
    e.undo();
    EXPECT_EQ (value, 0);
    e.redo();
    EXPECT_EQ (value, 1);
    e.redo();
    EXPECT_EQ (value, 1);
}

TEST_F (EditorFixture, LearningSetsTheInputGainFromThreeSecondsOfInput)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    zu::test::pumpMessages();
    // The gain is set so that the measured peak lands at -3 dB: for 0.5 that is -3 + 6.02 = 3.02
    // dB. It does not build on the 4 dB set beforehand. Silence gives nothing to measure, so the 4
    // dB stay.
    const struct
    {
        float level;
        float expectedGain;
    } cases[] { { 0.5f, -3.0f - 20.0f * std::log10 (0.5f) }, { 0.0f, 4.0f } };
    for (const auto& c : cases)
    {
        setParameter ("inputGain", 4.0f);
        e.toggleInputLearning();
        EXPECT_TRUE (e.isLearningLabelVisible());
        // 3 x 48000 / 512 is 281 in whole blocks, a little under three seconds; two more make
        // 144896 samples and pass the 144000 needed.
        run (3 * 48000 / 512 + 2, c.level);
        // The tick is where the editor notices that the measurement is complete and takes the
        // label down.
        e.updateTimer.timerCallback();
        EXPECT_FALSE (e.isLearningLabelVisible());
        EXPECT_FALSE (processor.inputCalibration.active.load());
        EXPECT_NEAR (raw ("inputGain"), c.expectedGain, 0.05f) << c.level;
    }

    e.toggleInputLearning();
    e.toggleInputLearning();
    EXPECT_FALSE (processor.inputCalibration.active.load()) << "a second press cancels";
    EXPECT_FALSE (e.isLearningLabelVisible());
}

TEST_F (EditorFixture, GlobalRandomiseBuildsEveryTabAndIsDroppedWhileAFadeRuns)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    int firstActionRuns = 0;
    // Occupies the fade first. The randomise request that follows is dropped, yet it has already
    // built the tabs and the bottom section.
    processor.runWithTransitionFade ([&firstActionRuns]
                                     { ++firstActionRuns; });
    e.globalRandomize (0.5f);
    EXPECT_TRUE (e.preTabBuilt && e.toneTabBuilt && e.postTabBuilt && e.bottomSectionReady);
    run (30);
    EXPECT_EQ (firstActionRuns, 1);
    EXPECT_TRUE (processor.chainEntryFade.isIdle()) << "the dropped request started no second fade";

    // With the fade idle again, the same kind of request is accepted and starts one of its own.
    e.globalReset();
    EXPECT_FALSE (processor.chainEntryFade.isIdle());
    run (30);
    EXPECT_TRUE (processor.chainEntryFade.isIdle());
}

TEST_F (EditorFixture, HeaderResetLeavesBothCompressorsSwitchedAsTheyWere)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    e.globalReset(); // builds every tab, so every panel's controls are registered
    run (30);
    // Both switch positions are tried, since a reset that forced either value would pass in one of
    // them.
    for (const auto on : { 1.0f, 0.0f })
    {
        setParameter ("compEnabled", on);
        setParameter ("comp2Enabled", on);
        // Set away from its default so that the test can tell a reset that spared the switches
        // from one that did not happen.
        setParameter ("compThreshold", -40.0f);
        e.header.randomizationStrip.reset();
        run (30);
        EXPECT_EQ (raw ("compEnabled"), on);
        EXPECT_EQ (raw ("comp2Enabled"), on);
        EXPECT_NE (raw ("compThreshold"), -40.0f) << "the rest of the panel is reset";
    }

    // The compressor strip's own reset does switch it back to its default.
    setParameter ("compEnabled", 1.0f);
    auto* panel = dynamic_cast<zu::gui::EffectPanelFrame*> (e.preTab->getPanel (zu::gui::PreTabContent::preCompressor));
    ASSERT_NE (panel, nullptr);
    // The panel's own strip has no such exception, so here the switch is expected to return to its
    // default.
    panel->getStrip()->reset();
    run (5);
    EXPECT_EQ (raw ("compEnabled"), processor.parameters.getParameter ("compEnabled")->getDefaultValue());
}

TEST_F (EditorFixture, HeaderResetLeavesTheOpenAdvancedPanelsWhichTheirOwnStripsReset)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    e.globalReset(); // builds every tab
    run (30);
    // An advanced panel's controls, which carry "global", are registered only while it is open.
    std::vector<zu::gui::AdvancedParameterPanel*> advancedPanels;
    for (auto* panel : { e.preTab->getPanel (zu::gui::PreTabContent::noiseGate),
                         e.preTab->getPanel (zu::gui::PreTabContent::preCompressor),
                         e.postTab->getPanel (zu::gui::PostTabContent::postCompressor) })
    {
        auto* frame = dynamic_cast<zu::gui::EffectPanelFrame*> (panel);
        ASSERT_NE (frame, nullptr);
        // Opening the panel is what creates it, so it can be fetched from its host only after this
        // call.
        frame->advancedSettingsClicked();
        advancedPanels.push_back (dynamic_cast<zu::gui::AdvancedParameterPanel*> (frame->advancedPanelHost->getPanel()));
        ASSERT_NE (advancedPanels.back(), nullptr);
    }

    for (auto* advanced : advancedPanels)
    {
        std::vector<juce::RangedAudioParameter*> parameters;
        for (auto* knob : advanced->getSliders())
            parameters.push_back (processor.parameters.getParameter (knob->parameterID));
        for (auto* toggle : advanced->getToggles())
            parameters.push_back (processor.parameters.getParameter (toggle->parameterID));
        std::vector<float> moved;
        for (auto* p : parameters)
        {
            ASSERT_NE (p, nullptr);
            // Each value goes to the far side of its default, at least 0.45 away in normalised
            // terms, so that neither a reset nor a missing one can go unnoticed.
            moved.push_back (p->getDefaultValue() < 0.5f ? 0.95f : 0.05f);
            p->setValueNotifyingHost (moved.back());
        }
        setParameter ("compThreshold", -40.0f);

        e.header.randomizationStrip.reset();
        run (30);
        EXPECT_NE (raw ("compThreshold"), -40.0f) << "the header did reset";
        for (size_t i = 0; i < parameters.size(); ++i)
            EXPECT_NEAR (parameters[i]->getValue(), moved[i], 1.0e-3f) << parameters[i]->getParameterID();

        // The same controls do return to their defaults when their own strip is used. That shows
        // that the header's reset left them out on purpose and that they can be reset.
        advanced->strip.reset();
        run (5);
        for (auto* p : parameters)
            EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1.0e-3f) << p->getParameterID() << " by its own strip";
    }
}

TEST_F (EditorFixture, HeaderRandomiseNearItsLeftEndMovesEveryPanelOnlySlightly)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    e.globalReset();
    run (30);
    // The first EQ slot shows four parametric bands: the panel's pass and the Tone tab's band
    // randomise could both reach them.
    constexpr int bandTypes = 4;
    setParameter ("eq1Mode", 1.0f);
    setParameter ("peq1NumBands", (float) bandTypes);
    run (30);
    // How far each value moved, as a part of its parameter's plain range.
    std::vector<juce::RangedAudioParameter*> parameters;
    std::vector<float> before;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            parameters.push_back (ranged);
            before.push_back (ranged->convertFrom0to1 (ranged->getValue()));
        }

    constexpr float amount = 0.012f;
    constexpr int seeds = 10;
    // A parameter that moves only by steps larger than the amount: a switch or a choice.
    const auto stepsFurtherThanTheAmount = [amount] (const juce::RangedAudioParameter& p)
    {
        const auto& range = p.getNormalisableRange();
        // A switch runs from 0 to 1 in steps of 1, and 1 > 0.012, so it counts. A choice of five
        // runs from 0 to 4 with the step 1 > 0.048 and counts too. A knob with a fine or no
        // interval does not.
        return range.interval > amount * (range.end - range.start);
    };
    int far = 0;
    size_t switchesAndChoices = 0;
    for (juce::int64 seed = 1; seed <= seeds; ++seed)
    {
        // Fixed seeds make each run draw the same values, so the statistical bound below gives the
        // same result every time.
        processor.randomizationManager.setRandomSeed (seed);
        // Each seed starts from the same values, so the moves do not add up over the seeds.
        // Parameters already in place are not set again.
        for (size_t i = 0; i < parameters.size(); ++i)
            if (parameters[i]->convertFrom0to1 (parameters[i]->getValue()) != before[i])
                parameters[i]->setValueNotifyingHost (parameters[i]->convertTo0to1 (before[i]));
        e.header.randomizationStrip.randomize (amount);
        run (30);
        int changed = 0;
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const auto& range = parameters[i]->getNormalisableRange();
            // The distance is a fraction of the plain range: a move of 12 on a range from -24 to
            // 24 counts as 0.25 and is far.
            const auto moved = std::abs (parameters[i]->convertFrom0to1 (parameters[i]->getValue()) - before[i]) / (range.end - range.start);
            changed += moved > 0.0f ? 1 : 0;
            if (moved > 0.2f)
            {
                ++far;
                // Drawn once at the amount, a knob or a band value moves by about that part of its range.
                EXPECT_TRUE (stepsFurtherThanTheAmount (*parameters[i])) << parameters[i]->getParameterID() << " moved " << moved << ", seed " << seed;
            }
        }
        // Guards against a pass in which randomising did nothing, which would satisfy the limit on
        // far moves trivially.
        EXPECT_GT (changed, 50) << seed;
        const auto counts = processor.randomizationManager.getCounts();
        // The four EQ bands are added by hand, as each has a type that can change like a choice.
        switchesAndChoices = counts.buttons + counts.comboBoxes + bandTypes;
    }
    // Each switch or choice, drawn once, changes with a chance of at most the amount, so the jumps
    // over all seeds count at most about seeds x amount x their number (some 6; the bound is that
    // plus four standard deviations of such a count). A draw per panel pass would make it some
    // twenty times more.
    const auto expected = seeds * amount * (double) switchesAndChoices;
    // With 50 switches and choices, 10 x 0.012 x 50 = 6 jumps are expected and the limit is 6 +
    // 9.8 + 1 = 16.8, so 16 pass and 17 fail.
    EXPECT_LE (far, expected + 4.0 * std::sqrt (expected) + 1.0) << switchesAndChoices << " switches and choices";
}

TEST_F (EditorFixture, HeaderRandomiseChangesNothingBeforeTheAudioIsSilentAndNothingWhileAFadeRuns)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    e.globalReset();
    run (30);
    // Takes the normalised value of each parameter of the processor, the header's included, so a
    // change anywhere shows in one comparison.
    const auto snapshot = [this]
    {
        std::vector<float> values;
        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());
        return values;
    };
    const auto before = snapshot();

    e.header.randomizationStrip.randomize (1.0f);
    // Compared before a single block has run: the fade-out still has to happen, so a value that
    // had changed already would be heard as a jump.
    EXPECT_EQ (snapshot(), before) << "the header's own controls wait for the fade too";
    run (30);
    const auto randomized = snapshot();
    EXPECT_NE (randomized, before);

    int firstActionRuns = 0;
    processor.runWithTransitionFade ([&firstActionRuns]
                                     { ++firstActionRuns; });
    // A fade begun elsewhere is still running, so both requests are dropped rather than queued;
    // otherwise the thirty blocks below would carry them out.
    e.header.randomizationStrip.randomize (1.0f);
    e.header.randomizationStrip.reset();
    run (30);
    EXPECT_EQ (firstActionRuns, 1);
    EXPECT_EQ (snapshot(), randomized) << "pressed while a fade runs, the strip changes nothing";
}

// Adds a folder of its own for each test. The temporary file object just provides an unused path;
// the directory is created there before the editor opens and removed with its contents afterwards.
struct EditorPresetFixture : EditorFixture
{
    juce::TemporaryFile folderHolder;
    juce::File folder = folderHolder.getFile();

    void SetUp() override
    {
        folder.createDirectory();
        processor.uiScale = 1.0f;
        open();
    }
    void TearDown() override { folder.deleteRecursively(); }

    void save (const juce::File& f)
    {
        // The choice has to be in place first, because the chooser is answered within savePreset()
        // and the file is written by the time it returns.
        desktop.nextChoice = f;
        editor->savePreset();
    }
    void load (const juce::File& f)
    {
        desktop.nextChoice = f;
        editor->loadPreset();
    }
};

TEST_F (EditorPresetFixture, SaveAddsTheExtensionAndLoadRestoresTheParameters)
{
    setParameter ("outputGain", -6.0f);
    save (folder.getChildFile ("clean"));
    const auto written = folder.getChildFile ("clean.velmoric2preset");
    ASSERT_TRUE (written.existsAsFile());
    // The folder is remembered twice: with the processor, and in the settings shared by all
    // instances.
    EXPECT_EQ (processor.lastPresetDirectory.get(), folder.getFullPathName());
    EXPECT_EQ (zu::SettingsManager::getInstance().getLastPresetDirectory(), folder.getFullPathName());
    ASSERT_EQ (desktop.requests.size(), 1u);
    EXPECT_EQ (desktop.requests[0].title, "Save Preset");
    EXPECT_EQ (desktop.requests[0].patterns, "*.velmoric2preset");
    EXPECT_TRUE (desktop.requests[0].saving);

    save (folder.getChildFile ("take.v1"));
    EXPECT_TRUE (folder.getChildFile ("take.v1.velmoric2preset").existsAsFile()) << "a dotted name keeps its own ending";
    save (folder.getChildFile ("exact.velmoric2preset"));
    EXPECT_TRUE (folder.getChildFile ("exact.velmoric2preset").existsAsFile());

    // Moved away from the saved value, so that finding -6 again proves the file was read.
    setParameter ("outputGain", 3.0f);
    load (written);
    EXPECT_NEAR (raw ("outputGain"), -6.0f, 0.01f);
    EXPECT_EQ (desktop.requests.back().title, "Load Preset");
    EXPECT_EQ (desktop.requests.back().startFolder, folder);
    EXPECT_TRUE (desktop.questions.empty());
}

TEST_F (EditorPresetFixture, FailuresShowTheirAlertsAndChangeNothing)
{
    setParameter ("outputGain", -6.0f);
    const auto blocker = folder.getChildFile ("file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const auto oversized = folder.getChildFile ("huge.velmoric2preset");
    {
        // 1048577 zero bytes, one more than 1 MiB.
        juce::MemoryBlock big ((size_t) (1 << 20) + 1, true);
        ASSERT_TRUE (oversized.replaceWithData (big.getData(), big.getSize()));
    }
    struct Case
    {
        bool saving;
        juce::File file;
        const char* title;
        const char* message;
    };
    // Saving below a regular file fails for every user, whereas a write-protected folder would not
    // stop an administrator account. The folder passed as a preset exists, so a mere check for
    // existence would accept it.
    std::vector<Case> cases {
        { true, blocker.getChildFile ("inside.velmoric2preset"), "Save Failed", "Could not save preset to file." },
        { false, folder.getChildFile ("missing.velmoric2preset"), "Load Failed", "Could not load preset from file." },
        { false, folder, "Load Failed", "Could not load preset from file." },
        { false, oversized, "Load Failed", "Could not load preset from file." },
    };
#if ! JUCE_WINDOWS
    // A pipe would block the message thread for good, a link to /dev/zero read until memory ran out.
    const auto pipe = folder.getChildFile ("pipe.velmoric2preset");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = folder.getChildFile ("zero.velmoric2preset");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zero, true));
    cases.push_back ({ false, pipe, "Load Failed", "Could not load preset from file." });
    cases.push_back ({ false, zero, "Load Failed", "Could not load preset from file." });
#endif
    for (const auto& c : cases)
    {
        // Cleared for each case, so that the count of one means exactly one alert for this
        // failure.
        desktop.questions.clear();
        c.saving ? save (c.file) : load (c.file);
        ASSERT_EQ (desktop.questions.size(), 1u) << c.file.getFullPathName();
        EXPECT_EQ (desktop.questions[0].title, c.title);
        EXPECT_EQ (desktop.questions[0].message, c.message);
        EXPECT_EQ (desktop.questions[0].icon, juce::MessageBoxIconType::WarningIcon);
        // Checked after each case, so a load that failed halfway and had already changed
        // parameters would be caught.
        EXPECT_NEAR (raw ("outputGain"), -6.0f, 0.01f);
    }
}

TEST_F (EditorPresetFixture, CancellingChangesNothingAndAMissingFolderStartsInDocuments)
{
    // Another test removes this folder, so it is created here to keep the fallback available
    // whatever order the tests run in.
    ASSERT_TRUE (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).createDirectory());
    processor.lastPresetDirectory.set (folder.getChildFile ("gone").getFullPathName());
    desktop.questions.clear();
    save (juce::File());
    load (juce::File());
    // Cancelling leaves the remembered folder alone even though it no longer exists; falling back
    // to Documents affects just the folder the dialog opens in.
    EXPECT_EQ (processor.lastPresetDirectory.get(), folder.getChildFile ("gone").getFullPathName());
    EXPECT_TRUE (desktop.questions.empty());
    ASSERT_EQ (desktop.requests.size(), 2u);
    EXPECT_EQ (desktop.requests[0].startFolder, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0);
}

// A fresh home folder has no Documents: a chooser started there would take the missing folder for
// a file name in the home folder and offer to save "Documents".
TEST_F (EditorPresetFixture, TheSaveDialogStartsInAFolderThatExistsWithAPresetsName)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "the documents folder is the Wine prefix's, not a temporary home's";
#endif
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // This deletes the documents folder with all it holds, so the tests have to run with a home
    // directory made for the purpose.
    ASSERT_TRUE (! documents.exists() || documents.deleteRecursively());
    processor.lastPresetDirectory.set ({});

    // Opens the save dialog and cancels it, to see which folder and name it would offer.
    // Cancelling stores nothing, so it can be repeated between the real saves and loads.
    const auto offered = [this]
    {
        save (juce::File());
        const auto& request = desktop.requests.back();
        EXPECT_TRUE (request.startFolder.isDirectory()) << request.startFolder.getFullPathName();
        return request.fileName;
    };
    EXPECT_EQ (offered(), "Preset.velmoric2preset") << "a plain default before any preset";

    save (folder.getChildFile ("Song"));
    save (folder.getChildFile ("Other"));
    EXPECT_EQ (offered(), "Other.velmoric2preset") << "the last saved preset's name";
    EXPECT_EQ (desktop.requests.back().startFolder, folder);
    load (folder.getChildFile ("Song.velmoric2preset"));
    EXPECT_EQ (offered(), "Song.velmoric2preset") << "the last loaded preset's name";
    load (folder.getChildFile ("missing.velmoric2preset"));
    EXPECT_EQ (offered(), "Song.velmoric2preset") << "a preset that failed to load names nothing";

    // Folder and name are joined into one path here, which is why the folder has to exist:
    // otherwise its last part could be read as a file name.
    const auto initial = zu::gui::DesktopServices::initialChooserFile (desktop.requests.back());
    EXPECT_EQ (initial, folder.getChildFile ("Song.velmoric2preset")) << "what the real chooser is given";
}

TEST_F (EditorPresetFixture, AClosedEditorIgnoresALateChooserAnswer)
{
    struct LateDesktop final : zu::gui::DesktopServices
    {
        void chooseFile (const FileRequest&, std::function<void (const juce::File&)> onChosen) override { pending = std::move (onChosen); }
        void ask (const Question&, std::function<void (bool)>) override { ++asked; }
        void revealInFileManager (const juce::File&) override {}
        std::function<void (const juce::File&)> pending;
        int asked = 0;
    } late;
    editor->setDesktopServices (&late);
    const auto before = processor.lastPresetDirectory.get();
    editor->savePreset();
    editor.reset();
    // The callback outlives the editor that made it and has to notice that. A late answer may
    // neither write a file nor change the remembered folder.
    late.pending (folder.getChildFile ("after"));
    EXPECT_FALSE (folder.getChildFile ("after.velmoric2preset").exists());
    EXPECT_EQ (processor.lastPresetDirectory.get(), before);
}

TEST_F (EditorFixture, SettingsCallbacksReachTheProcessor)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    e.setParameterArtEnabled (false);
    EXPECT_FALSE (processor.parameterArtEnabled);
    EXPECT_FALSE (e.parameterArt->isVisible());
    e.setAdaaEnabled (false);
    EXPECT_FALSE (processor.adaaEnabled);
    // 9 is not a factor the processor takes; it ends up as 4.
    e.setOversampling (9);
    EXPECT_EQ (processor.oversamplingFactor, 4);
    e.setLooperLargeIcons (true);
    EXPECT_EQ (raw ("looperDisplayLargeIcons"), 1.0f);
}

TEST_F (EditorFixture, LooperOverlayFollowsTheLargeIconFlagAndTheLooperKind)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    auto& overlay = *e.looperOverlay;
    // Two different values, so that the state shown tells which of the two loopers was asked. The
    // overlay's sources are replaced by functions returning them.
    int simple = 1, advanced = 2;
    overlay.looperState = [&simple]
    { return simple; };
    overlay.advancedLooperState = [&advanced]
    { return advanced; };

    setParameter ("looperDisplayLargeIcons", 0.0f);
    setParameter ("looperMode", 0.0f);
    overlay.timerCallback();
    EXPECT_FALSE (overlay.getShownLargeIcons());

    setParameter ("looperDisplayLargeIcons", 1.0f);
    overlay.timerCallback();
    EXPECT_TRUE (overlay.getShownLargeIcons());
    EXPECT_EQ (overlay.getShownState(), 1);

    setParameter ("looperMode", 1.0f);
    overlay.timerCallback();
    EXPECT_EQ (overlay.getShownState(), 2);

    const auto image = overlay.createComponentSnapshot (overlay.getLocalBounds());
    const auto centre = overlay.getLocalBounds().getCentre();
    // Drawn for the advanced looper's state 2. The corner stays fully transparent, so the controls
    // under the overlay remain visible around the icon.
    EXPECT_EQ (image.getPixelAt (centre.x, centre.y), juce::Colours::green);
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
}

TEST_F (EditorFixture, PaintsTheTabFolderAndCountsItsFrames)
{
    processor.uiScale = 1.0f;
    // With the art off and no messages pumped, the tabs are still empty and the plain background
    // can be sampled at fixed points.
    processor.parameterArtEnabled = false;
    auto& e = open();
    const auto image = e.createComponentSnapshot (e.getLocalBounds(), true);
    EXPECT_EQ (image.getWidth(), 1400);
    const auto& lf = e.lookAndFeel;
    // Beside the slot buttons: the window; inside the empty tab area: the tab background, framed.
    EXPECT_EQ (image.getPixelAt (1395, 90), lf.backgroundColour);
    EXPECT_EQ (image.getPixelAt (700, 300), lf.tabBackgroundColour);
    EXPECT_EQ (image.getPixelAt (10, 300), lf.outlineColour);
    // Row 100 is the top edge of the tab area. At x = 50 it runs below the Pre label, which covers
    // 10 to 110, and the outline is left open; at x = 150, below the unselected Tone label, it is
    // drawn.
    EXPECT_EQ (image.getPixelAt (50, 100), lf.tabBackgroundColour) << "the selected label opens into the area";
    EXPECT_EQ (image.getPixelAt (150, 100), lf.outlineColour);
    // A second paint, because a frame rate needs the time between two of them.
    e.createComponentSnapshot (e.getLocalBounds(), true);
    EXPECT_GT (e.guiPaintMilliseconds, 0.0);
    EXPECT_GT (e.guiFramesPerSecond, 0.0);
}

TEST_F (EditorFixture, ModulationEditorCallOutReplacesTheOpenOneAndTheOverlayFollowsIt)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    ASSERT_TRUE (processor.modulationManager.openModulationEditor);
    processor.modulationManager.openModulationEditor ("outputGain", "Output Gain", { 100, 100, 60, 60 });
    zu::test::pumpMessages();
    // A safe pointer turns null when the box is deleted, so it can be tested after the box has
    // been replaced.
    juce::Component::SafePointer<juce::CallOutBox> first = e.currentCallOut;
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (e.callOutOverlay.isVisible());

    e.showModulationEditor ("inputGain", "Input Gain", { 200, 100, 60, 60 });
    zu::test::pumpMessages();
    EXPECT_EQ (first, nullptr) << "opening a second editor dismisses the first";
    ASSERT_NE (e.currentCallOut, nullptr);
    EXPECT_TRUE (e.callOutOverlay.isVisible());

    e.currentCallOut->dismiss();
    zu::test::pumpMessages();
    EXPECT_EQ (e.currentCallOut, nullptr);
    // The overlay may outlast the box for a moment, so the test polls for up to 50 x 10 ms and
    // goes on as soon as it is hidden.
    for (int i = 0; i < 50 && e.callOutOverlay.isVisible(); ++i)
    {
        juce::Thread::sleep (10);
        zu::test::pumpMessages();
    }
    EXPECT_FALSE (e.callOutOverlay.isVisible()) << "the darkening goes with the box";
}

// A standalone program without an audio device never prepares the processor.
TEST (EditorWithoutAudio, CtrlClickOnAKnobOpensAModulatorEditorBeforeAnyPrepare)
{
    ZuEffectAudioProcessor unprepared;
    unprepared.uiScale = 1.0f;
    {
        Editor e (unprepared);
        zu::test::pumpMessages();
        ASSERT_TRUE (e.toneTabBuilt);
        zuRandomizableSlider* knob = nullptr;
        // Walks the tab's component tree depth first and keeps the first knob bound to a
        // parameter. It is a std::function because the lambda has to call itself by name.
        std::function<void (juce::Component&)> find = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* slider = dynamic_cast<zuRandomizableSlider*> (child); slider != nullptr && knob == nullptr && slider->parameterID.isNotEmpty())
                    knob = slider;
                find (*child);
            }
        };
        find (*e.toneTab);
        ASSERT_NE (knob, nullptr);
        ASSERT_TRUE (knob->onOpenModulationEditor) << knob->parameterID << " never reached the modulation manager";
        // Calls the hook a Ctrl-click would use. No audio block has run and nothing was prepared,
        // so opening must not rely on anything set up by either.
        knob->onOpenModulationEditor (knob->parameterID, knob->getName(), { 100, 100, 60, 60 });
        zu::test::pumpMessages();
        EXPECT_NE (e.currentCallOut, nullptr);
        if (e.currentCallOut != nullptr)
            e.currentCallOut->dismiss();
        // Lets the dismissed box go while the editor still exists; the pump after the scope
        // handles what the editor's own destruction leaves behind.
        zu::test::pumpMessages();
    }
    zu::test::pumpMessages();
}

TEST_F (EditorFixture, HiddenSpotOpensOneThemeEditorWindowAndTheEditorClosesIt)
{
    processor.uiScale = 1.0f;
    auto& e = open();
    const auto doubleClick = [&e] (juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        e.themeEditorSpot.mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &e.themeEditorSpot, &e.themeEditorSpot, now, {}, now, 2, false));
    };
    // Alt is missing here, and the near miss must open nothing.
    doubleClick (juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (e.themeEditorWindow, nullptr) << "Ctrl, Alt and the right button together, or nothing";

    const juce::ModifierKeys gesture (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier | juce::ModifierKeys::rightButtonModifier);
    doubleClick (gesture);
    // Watches the window without owning it, so that the check after closing the editor can see
    // that it was deleted.
    juce::Component::SafePointer<zu::gui::SecretThemeEditorWindow> window = e.themeEditorWindow;
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Theme Editor");
    doubleClick (gesture);
    EXPECT_EQ (e.themeEditorWindow.getComponent(), window.getComponent()) << "the open window comes to the front instead";

    editor.reset();
    EXPECT_EQ (window, nullptr) << "closing the editor closes its theme window";
}

TEST_F (EditorFixture, HostMenuCallbacksReachControlsRangeSlidersAndPanelsBelowARoot)
{
    // A panel that notes whether a callback arrived and then passes it to the base class, so the
    // watching does not replace the normal handling.
    struct Panel final : zu::gui::RandomizableEffectComponent
    {
        void randomizeParameters (float) override {}
        void resetParametersToDefaults() override {}
        void setHostParameterMenuCallback (zu::gui::HostParameterMenuCallback callback) override
        {
            // Tested before the move below, after which the callback may be empty.
            received = callback != nullptr;
            RandomizableEffectComponent::setHostParameterMenuCallback (std::move (callback));
        }
        bool received = false;
    };

    processor.uiScale = 1.0f;
    auto& e = open();
    juce::Component root, group;
    Panel panel;
    zuRandomizableSlider knob;
    zu::gui::TwoValueHorizontalSlider range;
    // Root holds a group, the group holds the panel and the range slider, and the panel holds the
    // knob. Nothing of interest sits directly below the root, so the search has to go down several
    // levels.
    root.addChildComponent (group);
    group.addChildComponent (panel);
    panel.addChildComponent (knob);
    group.addChildComponent (range);

    // A null root has to be accepted and ignored.
    e.installHostParameterMenuCallbacks (nullptr);
    e.installHostParameterMenuCallbacks (&root);
    EXPECT_TRUE (panel.received);
    ASSERT_TRUE (knob.getHostParameterMenuCallback());
    EXPECT_TRUE (range.hostParameterMenuCallback);

    FakeHostContext host;
    // The host context arrives after the callbacks were installed, so they have to look it up when
    // they are called and not when they are made.
    e.setHostContext (&host);
    knob.getHostParameterMenuCallback() ("inputGain", { 1, 1 });
    range.hostParameterMenuCallback ("outputGain", { 1, 1 });
    const std::vector<const juce::AudioProcessorParameter*> expected { processor.parameters.getParameter ("inputGain"), processor.parameters.getParameter ("outputGain") };
    EXPECT_EQ (host.asked, expected);
    e.setHostContext (nullptr);
}
