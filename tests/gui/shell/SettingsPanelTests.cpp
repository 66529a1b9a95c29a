/*
 * Tests the settings panel that the header opens in a dark overlay above the editor: its layout,
 * its callbacks, its scale choice and how it closes. A control's change goes out through a
 * callback on the header, while the header's setters fill a mirror from which the panel takes its
 * values. The fixture places a header in a test editor, and each test opens the panel through it.
 * Clicks and closing are carried out by queued messages, so tests pump the queue before they check
 * such effects. Looper mode and signal levels also reach a shared settings store, which the
 * fixture resets.
 */
#include <gtest/gtest.h>

#include "ShellTestEditor.h"
#include "core/SettingsManager.h"
#include "gui/shell/BottomSection.h"
#include "gui/shell/SettingsPanel.h"
#include "gui/shell/zuHeader.h"
#include "gui/shell/zuModalOverlay.h"
#include "support/MessagePump.h"

namespace
{
using Rect = juce::Rectangle<int>;

// Members are destroyed in reverse order: the header goes before the look-and-feel it points to,
// and the editor before the processor it was built from.
struct SettingsFixture : ::testing::Test
{
    ZuEffectAudioProcessor processor;
    zu::test::ShellTestEditor editor { processor };
    zuCustomLookAndFeel lookAndFeel;
    std::unique_ptr<zuHeader> header = std::make_unique<zuHeader> (&lookAndFeel);

    SettingsFixture()
    {
        editor.content.addAndMakeVisible (*header);
        header->setBounds (0, 0, 1400, 70);
    }

    ~SettingsFixture() override
    {
        // Runs what the test left queued, then restores the two values that the settings store
        // keeps beyond this test. The second pump delivers the resulting notifications while the
        // processor still exists.
        zu::test::pumpMessages();
        processor.setLooperMode (1);
        processor.setDisplaySignalLevels (true);
        zu::test::pumpMessages();
    }

    zuHeader::SettingsPanel& open()
    {
        header->showSettingsPanel();
        auto* panel = header->getSettingsPanel();
        // An EXPECT, because gtest's ASSERT macros can only be used in functions that return void.
        EXPECT_NE (panel, nullptr);
        return *panel;
    }

    // Dereferences the header's pointer, so it may be called only after the panel has been shown
    // once and while the header exists.
    zuModalOverlay& overlay() { return *header->getSettingsOverlay(); }
};
} // namespace

TEST_F (SettingsFixture, PanelIsCentredOverTheEditorAndItsRowsFollowTheLayoutAtEachScale)
{
    auto& panel = open();
    ASSERT_EQ (overlay().getParentComponent(), &editor);
    EXPECT_EQ (overlay().getBounds(), editor.getLocalBounds());
    // The editor is 1400 x 930 at scale 1, so the panel of 300 x 370 is centred at (1400 - 300) /
    // 2 = 550 and (930 - 370) / 2 = 280.
    EXPECT_EQ (overlay().getWrapper().getBounds(), Rect (550, 280, 300, 370));
    EXPECT_EQ (panel.getBounds(), Rect (0, 0, 300, 370));

    // Rows are 25 high. The toggles at the top follow each other with a gap of 5, and from the
    // looper row on the gap is 10.
    const int rowTops[] { 50, 80, 110, 145, 180, 215, 250 };
    const juce::Component* rows[] { &panel.parameterArtToggle, &panel.largeIconsToggle, &panel.signalLevelsToggle, &panel.looperModeLabel, &panel.adaaToggle, &panel.oversamplingLabel, &panel.uiScaleLabel };
    EXPECT_EQ (panel.titleLabel.getBounds(), Rect (10, 10, 280, 30));
    for (size_t i = 0; i < std::size (rows); ++i)
        EXPECT_EQ (rows[i]->getY(), rowTops[i]) << i;
    EXPECT_EQ (panel.parameterArtToggle.getBounds(), Rect (10, 50, 280, 25));
    EXPECT_EQ (panel.looperModeLabel.getBounds(), Rect (10, 145, 100, 25));
    EXPECT_EQ (panel.looperModeBox.getBounds(), Rect (110, 145, 180, 25));

    // At 1.5 the editor grows to 2100 x 1395 and the panel to 450 x 555, centred again.
    lookAndFeel.uiScale = 1.5f;
    editor.setSize (2100, 1395);
    // The test changes the scale behind the header's back, so it also has to ask for the new
    // layout itself.
    overlay().layoutContent();
    EXPECT_EQ (overlay().getBounds(), editor.getLocalBounds());
    EXPECT_FLOAT_EQ (overlay().scale, 1.5f);
    EXPECT_EQ (overlay().getWrapper().getBounds(), Rect (825, 420, 450, 555));
    EXPECT_EQ (panel.titleLabel.getBounds(), Rect (15, 15, 420, 45));
    EXPECT_EQ (panel.parameterArtToggle.getBounds(), Rect (15, 75, 420, 37));
    // The top is 371 and not 250 * 1.5 = 375, because fractions are lost row by row: a height of
    // 37.5 counts as 37 and a gap of 7.5 as 7. From 75 the tops run 119, 163, 215, 267, 319, 371.
    EXPECT_EQ (panel.uiScaleLabel.getBounds(), Rect (15, 371, 150, 37));
    EXPECT_EQ (panel.uiScaleBox.getBounds(), Rect (165, 371, 270, 37));
}

TEST_F (SettingsFixture, EachControlCallsItsHeaderCallbackWithItsValue)
{
    // The callbacks are installed before the panel opens, so a notification sent while it is being
    // filled would show up in this list.
    juce::StringArray calls;
    header->onParameterArtChanged = [&] (bool v)
    { calls.add ("art " + juce::String ((int) v)); };
    header->onAdaaChanged = [&] (bool v)
    { calls.add ("adaa " + juce::String ((int) v)); };
    header->onLooperLargeIconsChanged = [&] (bool v)
    { calls.add ("icons " + juce::String ((int) v)); };
    header->onDisplaySignalLevelsChanged = [&] (bool v)
    { calls.add ("levels " + juce::String ((int) v)); };
    header->onOversamplingChanged = [&] (int v)
    { calls.add ("os " + juce::String (v)); };
    header->onLooperModeChanged = [&] (int v)
    { calls.add ("mode " + juce::String (v)); };

    auto& panel = open();
    EXPECT_TRUE (calls.isEmpty()) << "filling the panel from the mirror notifies nobody";
    EXPECT_TRUE (panel.parameterArtToggle.getToggleState());
    // Item IDs are the index plus one, since a juce::ComboBox keeps 0 for "nothing selected". ID 3
    // is oversampling index 2, and ID 2 is looper mode 1.
    EXPECT_EQ (panel.oversamplingBox.getSelectedId(), 3);
    EXPECT_EQ (panel.looperModeBox.getSelectedId(), 2);

    for (auto* toggle : { &panel.parameterArtToggle, &panel.adaaToggle, &panel.largeIconsToggle, &panel.signalLevelsToggle })
    {
        // triggerClick only posts the click, so pumping after each one makes the callbacks arrive
        // in the order of this list.
        toggle->triggerClick();
        zu::test::pumpMessages();
    }
    panel.oversamplingBox.setSelectedId (5, juce::sendNotificationSync);
    panel.looperModeBox.setSelectedId (1, juce::sendNotificationSync);
    // Each toggle reports the opposite of its starting state: large icons began off, the other
    // three on. The boxes report the index, so ID 5 arrives as 4 and ID 1 as 0.
    EXPECT_EQ (calls, juce::StringArray ({ "art 0", "adaa 0", "icons 1", "levels 0", "os 4", "mode 0" }));

    // An empty callback makes its control change nothing beyond itself.
    header->onAdaaChanged = nullptr;
    panel.adaaToggle.triggerClick();
    zu::test::pumpMessages();
    // Still the six entries from before.
    EXPECT_EQ (calls.size(), 6);
}

TEST_F (SettingsFixture, ChangesReachTheProcessorAndTheSettingsStoreThroughTheEditorsHandlers)
{
    // A real bottom section on the same processor shows whether a change travels on from the store
    // to the rest of the interface.
    zu::gui::BottomSection bottom (&lookAndFeel);
    bottom.setProcessor (processor);
    // The editor's handlers, as it installs them.
    header->onLooperModeChanged = [this] (int mode)
    { processor.setLooperMode (mode); };
    header->onDisplaySignalLevelsChanged = [this] (bool display)
    { processor.setDisplaySignalLevels (display); };
    header->onAdaaChanged = [this] (bool on)
    { processor.setAdaaEnabled (on); };
    header->onOversamplingChanged = [this] (int index)
    { processor.setOversamplingFactor (index); };

    auto& settings = zu::SettingsManager::getInstance();
    auto& panel = open();
    // ID 1 stands for mode 0. The handler runs inside this call, and the pump lets the
    // notifications that follow from it arrive.
    panel.looperModeBox.setSelectedId (1, juce::sendNotificationSync);
    zu::test::pumpMessages();
    EXPECT_EQ (processor.looperMode, 0);
    EXPECT_EQ (settings.getLooperMode(), 0);
    EXPECT_TRUE (bottom.getLooperPanel().isVisible()) << "the store's callback switched the looper panel";
    EXPECT_FALSE (bottom.getAdvancedLooperPanel().isVisible());

    panel.signalLevelsToggle.triggerClick();
    zu::test::pumpMessages();
    EXPECT_FALSE (processor.displaySignalLevels);
    EXPECT_FALSE (settings.getDisplaySignalLevels());

    panel.adaaToggle.triggerClick();
    zu::test::pumpMessages();
    EXPECT_FALSE (processor.adaaEnabled);

    panel.oversamplingBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor.oversamplingFactor, 0);

    // The handlers never write back into the header's mirror.
    EXPECT_EQ (header->getSettingsMirror().looperMode, 1);
    EXPECT_TRUE (header->getSettingsMirror().displaySignalLevels);
}

TEST_F (SettingsFixture, UiScaleItemFollowsTheCurrentScaleAndChoosingOneResizesTheEditor)
{
    const struct
    {
        float scale;
        int id;
        // A scale without an item of its own, such as 1.1, gives ID 0 and shows its percentage as
        // plain text. 1.249 is close enough to 1.25 to select that item.
        const char* text;
    } rows[] { { 1.1f, 0, "110%" }, { 0.75f, 2, "75%" }, { 1.249f, 4, "125%" }, { 0.5f, 1, "50%" }, { 2.0f, 6, "200%" } };
    for (const auto& row : rows)
    {
        // The scale is changed directly and the panel opened again, so each opening has to read
        // the current scale anew.
        lookAndFeel.uiScale = row.scale;
        auto& panel = open();
        EXPECT_EQ (panel.uiScaleBox.getSelectedId(), row.id) << row.scale;
        EXPECT_EQ (panel.uiScaleBox.getText(), row.text) << row.scale;
    }

    lookAndFeel.uiScale = 1.0f;
    auto& panel = open();
    const struct
    {
        int id;
        int width, height;
        float lookAndFeelScale;
    } choices[] { { 6, 2800, 1860, 2.0f }, { 2, 1050, 698, 0.75f }, { 4, 1750, 1162, 1.25f }, { 1, 700, 465, 0.5f } };
    for (const auto& choice : choices)
    {
        // The panel stays open through all the choices, so the overlay has to follow each resize
        // by itself.
        panel.uiScaleBox.setSelectedId (choice.id, juce::sendNotificationSync);
        EXPECT_EQ (editor.getWidth(), choice.width) << choice.id;
        EXPECT_EQ (editor.getHeight(), choice.height) << choice.id;
        EXPECT_FLOAT_EQ (lookAndFeel.uiScale, choice.lookAndFeelScale);
        EXPECT_EQ (overlay().getBounds(), editor.getLocalBounds()) << "the dark area keeps covering the editor";
        EXPECT_EQ (overlay().getWrapper().getWidth(), static_cast<int> (300 * choice.lookAndFeelScale));
    }
}

TEST_F (SettingsFixture, MirrorSettersReachTheClosedPanelOnlyAtItsNextOpening)
{
    // No panel exists yet, so these values can only wait in the header. The panel then shows them
    // as item IDs, one higher: mode 0 as ID 1 and index 4 as ID 5.
    header->setLooperMode (0);
    header->setOversamplingIndex (4);
    header->setParameterArtEnabled (false);
    EXPECT_EQ (header->getSettingsPanel(), nullptr);

    auto& panel = open();
    EXPECT_EQ (panel.looperModeBox.getSelectedId(), 1);
    EXPECT_EQ (panel.oversamplingBox.getSelectedId(), 5);
    EXPECT_FALSE (panel.parameterArtToggle.getToggleState());

    // While it exists, even hidden, a restore's setters update it at once.
    header->setAdaaEnabled (false);
    header->setDisplaySignalLevels (false);
    header->setLooperLargeIcons (true);
    EXPECT_FALSE (panel.adaaToggle.getToggleState());
    EXPECT_FALSE (panel.signalLevelsToggle.getToggleState());
    EXPECT_TRUE (panel.largeIconsToggle.getToggleState());
}

TEST_F (SettingsFixture, ClickOutsideClosesAfterTheEventAndAClickInsideDoesNot)
{
    auto& panel = open();
    // The panel covers x from 550 to 850 and y from 280 to 650 of the overlay, so this point lies
    // within it and (20, 20) does not.
    zu::test::pressAt (overlay(), { 600, 300 }); // inside the panel's area
    zu::test::pumpMessages();
    EXPECT_TRUE (overlay().isVisible());

    zu::test::pressAt (overlay(), { 20, 20 });
    EXPECT_TRUE (overlay().isVisible()) << "closing waits for the current event to end";
    zu::test::pumpMessages();
    EXPECT_FALSE (overlay().isVisible());
    // Closing detaches the overlay from the editor but doesn't delete it, which is why the
    // references taken earlier can still be used here.
    EXPECT_EQ (overlay().getParentComponent(), nullptr);
    EXPECT_EQ (panel.getParentComponent(), &overlay().getWrapper()) << "the panel waits inside for the next opening";

    // Reopening reuses the same panel and overlay.
    open();
    EXPECT_EQ (header->getSettingsPanel(), &panel);
    EXPECT_TRUE (overlay().isVisible());
    EXPECT_EQ (overlay().getParentComponent(), &editor);
}

TEST_F (SettingsFixture, ClosingTheEditorRightAfterAClickOutsideRunsNothingOnTheDeletedOverlay)
{
    open();
    zu::test::pressAt (overlay(), { 20, 20 });
    // Deletes the header while the close request is still queued. The pump then runs the queue,
    // and the test passes if that touches nothing already deleted; overlay() must not be called
    // from here on.
    header.reset();
    zu::test::pumpMessages();
    SUCCEED();
}

TEST_F (SettingsFixture, WithoutAnEditorAncestorThePanelIsNeverShown)
{
    // Only the parent link is cut, as the fixture still owns the header. The overlay is created
    // all the same but finds no editor to attach to.
    editor.content.removeChildComponent (header.get());
    header->showSettingsPanel();
    ASSERT_NE (header->getSettingsOverlay(), nullptr);
    EXPECT_EQ (overlay().getParentComponent(), nullptr);
}

TEST_F (SettingsFixture, PaintsPanelAndOverlayIntoAnImage)
{
    auto& panel = open();
    const auto panelImage = zu::test::paintToImage (panel);
    // The last row ends at 275, so y 345 is plain background, while the corner pixel belongs to
    // the outline.
    EXPECT_EQ (panelImage.getPixelAt (150, 345), lookAndFeel.backgroundColour);
    EXPECT_EQ (panelImage.getPixelAt (0, 0), lookAndFeel.outlineColour);
    EXPECT_GT (zu::test::countNonUniformPixels (panelImage), 1000) << "labels and controls are drawn";

    const auto overlayImage = zu::test::paintToImage (overlay());
    const auto dark = overlayImage.getPixelAt (10, 10);
    // The dark area is 85% opaque: 0.85 * 255 = 216.75, rounded to 217.
    EXPECT_EQ (dark.getAlpha(), static_cast<juce::uint8> (juce::roundToInt (0.85f * 255.0f)));
    // In the panel's own coordinates this is (150, 340), again below the last row, so the panel
    // covers the dark area with its solid background.
    EXPECT_EQ (overlayImage.getPixelAt (700, 620), lookAndFeel.backgroundColour);
}
