/*
 * Checks the header as it sits in the editor: layout, parameter attachments, modulation controls,
 * meters, tooltip switch and painting. The fixture connects a new header to a real processor, so a
 * change can be followed from a parameter through its attachment to a control, and from the
 * control's handler to the modulation engine. Tests enter that path at either end, by setting a
 * parameter or by moving a knob with a synchronous notification. Meter updates are driven by
 * calling timerCallback() directly, so no test waits for a timer. The display flag for the meters
 * lives in a shared settings object and has to be put back after each test.
 */
#include <gtest/gtest.h>

#include "ShellTestEditor.h"
#include "core/SettingsManager.h"
#include "gui/shell/SettingsPanel.h"
#include "gui/shell/zuAbout.h"
#include "gui/shell/zuHeader.h"
#include "gui/shell/zuModalOverlay.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuDesktopTooltip.h"
#include "support/MessagePump.h"

namespace
{
using Rect = juce::Rectangle<int>;

// The header wired as the editor wires it, inside a bare editor.
struct HeaderFixture : ::testing::Test
{
    ZuEffectAudioProcessor processor;
    zu::test::ShellTestEditor editor { processor };
    zuCustomLookAndFeel lookAndFeel;
    zuHeader header { &lookAndFeel };
    // A reference into the processor's own engine, so it must be declared after the processor. The
    // tests read it to see what the header really sent.
    zu::modulation::ModulationEngine& engine = processor.modulationManager.getEngine();

    HeaderFixture()
    {
        editor.content.addAndMakeVisible (header);
        header.setRandomizationContext (&processor.randomizationManager, &processor.randomizableStates);
        header.setModulationManager (&processor.modulationManager);
        header.attachParameters (&processor.parameters);
        layOut (1.0f);
    }

    ~HeaderFixture() override
    {
        // The settings object is a singleton that outlives the fixture. Without this, a test that
        // turned the meters off, or failed before turning them on again, would leave them hidden
        // for the tests that follow.
        zu::SettingsManager::getInstance().storeDisplaySignalLevels (true);
    }

    void layOut (float scale)
    {
        lookAndFeel.uiScale = scale;
        header.setBounds (0, 0, static_cast<int> (1400 * scale), static_cast<int> (70 * scale));
        // setBounds() skips resized() when the size has not changed, as when the first table row
        // repeats the constructor's scale of 1. The explicit call runs the layout in that case
        // too.
        header.resized();
    }

    void setParameter (const char* id, float plain)
    {
        // An assertion in a helper leaves only the helper, so after an unknown id the test itself
        // carries on, with the failure recorded.
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // Hosts work with values from 0 to 1, so the plain value is converted first. Callers check
        // the outcome without pumping messages, so the attached control must have followed by the
        // time this returns.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }
};
} // namespace

TEST_F (HeaderFixture, ChildrenFollowTheLayoutTableAtScalesOneAndOneAndAHalf)
{
    // Positions add up from already cut terms, so they are not simply the first row times 1.5. The
    // tuner button sits at 126 + 90 + 7 = 223, although 150 * 1.5 is 225. A layout that multiplied
    // the final coordinates would fail the second row.
    const struct
    {
        float scale;
        Rect inputMeter, gainKnob, gainedMeter, learn, learning, tuner, rate, sync, smoothing, strip, save, load, settings, about, tooltips, undo, redo, link;
    } rows[] {
        { 1.0f, { 10, 10, 3, 50 }, { 15, 5, 60, 60 }, { 77, 10, 3, 50 }, { 85, 10, 60, 22 }, { 85, 34, 60, 16 }, { 150, 10, 60, 22 }, { 220, 5, 60, 60 }, { 272, 35, 20, 20 }, { 296, 5, 60, 60 }, { 366, 10, 125, 22 }, { 501, 10, 60, 22 }, { 566, 10, 60, 22 }, { 631, 10, 75, 22 }, { 711, 10, 60, 22 }, { 786, 10, 120, 22 }, { 366, 35, 60, 22 }, { 431, 35, 60, 22 }, { 1165, 37, 225, 22 } },
        // Each term truncated on its own: 5·s = 7, 3·s = 4, 15·s = 22, B = 33.
        { 1.5f, { 15, 14, 4, 75 }, { 22, 7, 90, 90 }, { 115, 14, 4, 75 }, { 126, 14, 90, 33 }, { 126, 50, 90, 24 }, { 223, 14, 90, 33 }, { 327, 7, 90, 90 }, { 405, 52, 30, 30 }, { 441, 7, 90, 90 }, { 545, 14, 187, 33 }, { 746, 14, 90, 33 }, { 843, 14, 90, 33 }, { 940, 14, 112, 33 }, { 1059, 14, 90, 33 }, { 1171, 14, 180, 33 }, { 545, 51, 90, 33 }, { 642, 51, 90, 33 }, { 1748, 55, 337, 33 } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.scale);
        layOut (row.scale);
        EXPECT_EQ (header.inputMeter.getBounds(), row.inputMeter);
        EXPECT_EQ (header.inputGainKnob.getBounds(), row.gainKnob);
        EXPECT_EQ (header.gainedInputMeter.getBounds(), row.gainedMeter);
        EXPECT_EQ (header.learnButton.getBounds(), row.learn);
        EXPECT_EQ (header.learningLabel.getBounds(), row.learning);
        EXPECT_EQ (header.tunerButton.getBounds(), row.tuner);
        EXPECT_EQ (header.rateKnob.getBounds(), row.rate);
        // The two knobs share one place because only one of them is visible at a time, depending
        // on tempo sync.
        EXPECT_EQ (header.noteValueKnob.getBounds(), row.rate);
        EXPECT_EQ (header.tempoSyncButton.getBounds(), row.sync);
        EXPECT_EQ (header.smoothingKnob.getBounds(), row.smoothing);
        EXPECT_EQ (header.randomizationStrip.getBounds(), row.strip);
        EXPECT_EQ (header.saveButton.getBounds(), row.save);
        EXPECT_EQ (header.loadButton.getBounds(), row.load);
        EXPECT_EQ (header.settingsButton.getBounds(), row.settings);
        EXPECT_EQ (header.aboutButton.getBounds(), row.about);
        EXPECT_EQ (header.tooltipsToggle.getBounds(), row.tooltips);
        EXPECT_EQ (header.undoButton.getBounds(), row.undo);
        EXPECT_EQ (header.redoButton.getBounds(), row.redo);
        EXPECT_EQ (header.makerLink.getBounds(), row.link);
    }
}

TEST_F (HeaderFixture, TempoSyncSwapsRateForNoteAndGatesWhatReachesTheEngine)
{
    EXPECT_TRUE (header.rateKnob.isVisible());
    EXPECT_FALSE (header.noteValueKnob.isVisible());

    header.rateKnob.setValue (3.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine.getGlobalRate(), 3.0f);
    // The engine still holds index 7 here, so a 10 that slipped through would be noticed.
    header.noteValueKnob.setValue (10.0, juce::sendNotificationSync);
    EXPECT_EQ (engine.getGlobalNoteValueIndex(), 7) << "the note value is ignored while not synced";

    // The parameter drives the button through its attachment, which runs the click handler.
    setParameter ("globalModTempoSync", 1.0f);
    EXPECT_TRUE (header.isTempoSyncOn());
    EXPECT_TRUE (engine.getGlobalTempoSync());
    EXPECT_EQ (engine.getGlobalNoteValueIndex(), 10) << "switching sync on sends the note value";
    EXPECT_FALSE (header.rateKnob.isVisible());
    EXPECT_TRUE (header.noteValueKnob.isVisible());

    // The hidden knob can still be moved. It now stands at 9 while the engine stays at 3.
    header.rateKnob.setValue (9.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine.getGlobalRate(), 3.0f) << "the rate is ignored while synced";
    header.smoothingKnob.setValue (120.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine.getGlobalSmoothing(), 120.0f) << "smoothing always reaches the engine";

    // Since knob and engine differ, a resend on switching off would show up as 9. Only the next
    // change of the rate knob brings the two together again.
    setParameter ("globalModTempoSync", 0.0f);
    EXPECT_FALSE (engine.getGlobalTempoSync());
    EXPECT_FLOAT_EQ (engine.getGlobalRate(), 3.0f) << "switching sync off does not resend the rate";
    EXPECT_TRUE (header.rateKnob.isVisible());
}

TEST_F (HeaderFixture, NoteKnobReadsAsNoteNamesOfItsTruncatedIndex)
{
    header.noteValueKnob.setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (header.noteValueKnob.getTextFromValue (7.0), "1/4");
    // Rounding would turn 7.9 into index 8 and a different name. The next two values, -3 and 40,
    // lie outside the 16 names with indexes 0 to 15 and must still give a name.
    EXPECT_EQ (header.noteValueKnob.getTextFromValue (7.9), "1/4");
    EXPECT_EQ (header.noteValueKnob.getTextFromValue (-3.0), "4/1");
    EXPECT_EQ (header.noteValueKnob.getTextFromValue (40.0), "1/32");
    ASSERT_EQ (zuHeader::getNoteValueNames().size(), 16);
    EXPECT_EQ (zuHeader::getNoteValueNames()[3], "1/2D");
}

TEST_F (HeaderFixture, GlobalKnobsJoinTheGlobalGroupAndTheTunerButtonAsksForTheHostMenu)
{
    EXPECT_EQ (header.rateKnob.parameterID, "globalModRate");
    EXPECT_EQ (header.smoothingKnob.parameterID, "globalModSmoothing");
    EXPECT_EQ (header.noteValueKnob.parameterID, "globalModNoteValue");
    EXPECT_EQ (header.rateKnob.groupTags, juce::StringArray ({ "global" }));
    EXPECT_TRUE (processor.randomizationManager.getParameterIds ({ "global" }, false).contains ("globalModSmoothing"));
    // The strip works on the same group tag that the knobs carry. If the two differed, the strip
    // would not address these knobs.
    EXPECT_EQ (header.randomizationStrip.getRandomizationGroups(), juce::StringArray ({ "global" }));

    juce::String askedFor;
    header.setHostParameterMenuCallback ([&] (const juce::String& id, juce::Point<int>)
                                         { askedFor = id; });
    ASSERT_TRUE (header.tunerButton.onAltClick);
    // Calling the handler directly stands in for the mouse click. The header has to supply the
    // parameter id itself, since the handler receives only a position.
    header.tunerButton.onAltClick ({ 5, 5 });
    EXPECT_EQ (askedFor, "tunerEnabled");
    EXPECT_TRUE (header.rateKnob.getHostParameterMenuCallback());

    // The tuner parameter runs the editor's click handler through the attachment.
    int tunerClicks = 0;
    // This replaces the handler after the parameters were attached. It still runs because the
    // attachment changes the button's state and the button then calls whatever handler it holds at
    // that moment.
    header.tunerButton.onClick = [&]
    { ++tunerClicks; };
    setParameter ("tunerEnabled", 1.0f);
    EXPECT_TRUE (header.tunerButton.getToggleState());
    EXPECT_EQ (tunerClicks, 1);
}

TEST_F (HeaderFixture, MetersFollowTheDisplayFlagAndShowDecibels)
{
    // These are linear gains: 1.0 is 0 dB, and 0.0 has no finite decibel value, so it is shown as
    // a floor of -100 dB.
    float input = 1.0f, gained = 0.0f;
    header.setLevelSources ([&]
                            { return input; },
                            [&]
                            { return gained; });
    auto& settings = zu::SettingsManager::getInstance();

    settings.storeDisplaySignalLevels (false);
    // With the flag off, the callback hides both meters and leaves their levels alone, so the
    // input meter keeps its starting -60 dB although its source already returns full level.
    header.timerCallback();
    EXPECT_FALSE (header.inputMeter.isVisible());
    EXPECT_FALSE (header.gainedInputMeter.isVisible());
    EXPECT_FLOAT_EQ (header.inputMeter.getLevel(), -60.0f) << "not updated while hidden";

    settings.storeDisplaySignalLevels (true);
    header.timerCallback();
    EXPECT_TRUE (header.inputMeter.isVisible());
    EXPECT_FLOAT_EQ (header.inputMeter.getLevel(), 0.0f);
    // The meter falls with its release; -100 dB pulls it down and it never rises.
    EXPECT_LT (header.gainedInputMeter.getLevel(), -60.0f);

    // The earlier sources capture local variables by reference, and the header outlives this test
    // body. Replacing them also stops the header from holding references to variables that are
    // gone.
    header.setLevelSources ({}, {});
    header.timerCallback(); // empty sources are skipped
}

TEST_F (HeaderFixture, TooltipSwitchTurnsTheEditorsTooltipWindowOffAndOn)
{
    zuDesktopTooltip tooltips (&lookAndFeel);
    header.setTooltipWindow (&tooltips);
    // Passing the component and position by hand takes the place of hovering. The tip is then
    // armed with its text pending, which is the state the switch must be able to cancel.
    tooltips.updateWith (&header.saveButton, { 10, 10 });
    ASSERT_EQ (tooltips.getPendingText(), "Save preset");
    ASSERT_TRUE (tooltips.isArmed());

    header.tooltipsToggle.triggerClick();
    zu::test::pumpMessages();
    EXPECT_FALSE (header.tooltipsToggle.getToggleState());
    EXPECT_FALSE (tooltips.isArmed()) << "the pending tip is dropped";
    // A different button is used, so this is a new request for a tip and not the one dropped
    // above.
    tooltips.updateWith (&header.loadButton, { 20, 20 });
    EXPECT_FALSE (tooltips.isArmed()) << "no tip is armed while switched off";

    header.tooltipsToggle.triggerClick();
    zu::test::pumpMessages();
    EXPECT_TRUE (header.tooltipsToggle.getToggleState());
    EXPECT_FALSE (tooltips.isArmed()) << "switching on shows nothing by itself";
}

TEST_F (HeaderFixture, MakersLinkOpensThroughTheSeamAndAttachedParametersDriveTheEngine)
{
    juce::StringArray opened;
    header.openLink = [&] (const juce::URL& url)
    { opened.add (url.toString (false)); };
    header.makerLink.triggerClick();
    zu::test::pumpMessages();
    ASSERT_EQ (opened.size(), 1);
    EXPECT_TRUE (opened[0].startsWith ("https://"));

    // Host automation, a restore or a slot switch moves the knob, whose handler feeds the engine.
    setParameter ("globalModSmoothing", 200.0f);
    EXPECT_DOUBLE_EQ (header.smoothingKnob.getValue(), 200.0);
    EXPECT_FLOAT_EQ (engine.getGlobalSmoothing(), 200.0f);
    // This reaches the engine only because tempo sync is off in a new fixture. The tolerance
    // allows for rounding on the way through the 0 to 1 range.
    setParameter ("globalModRate", 12.0f);
    EXPECT_NEAR (engine.getGlobalRate(), 12.0f, 0.01f);
}

TEST_F (HeaderFixture, PaintsTheTitleIntoAnImage)
{
    // Gains of 0.5 and 0.25 are about -6 and -12 dB, so the meters have something to draw once the
    // callback has read them.
    header.setLevelSources ([]
                            { return 0.5f; },
                            []
                            { return 0.25f; });
    header.timerCallback();
    const auto image = zu::test::paintToImage (header);
    // The scan covers the header's right end at scale 1, clear of the tooltip switch, which ends
    // at 786 + 120 = 906. Only exact matches count, so the blended edges of the letters are left
    // out.
    int titlePixels = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 1000; x < 1390; ++x)
            if (image.getPixelAt (x, y) == lookAndFeel.fillColour)
                ++titlePixels;
    EXPECT_GT (titlePixels, 200) << "the title is drawn top-right in the fill colour";
}
