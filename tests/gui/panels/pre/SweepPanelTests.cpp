/*
 * Covers what the flanger and phaser panels share through SweepEffectPanel, and the phaser's stage
 * box. The tests drive a panel from both ends, through its controls and through the processor's
 * parameters, and check that the other end follows. Synchronous notifications let most checks come
 * straight after a change; randomising is followed by a message pump first. Each panel is built on
 * the fixture's processor, so what is written there before building is the state the panel has to
 * pick up.
 */
#include "tests/gui/panels/pre/PrePanels.h"

#include "tests/support/MessagePump.h"

using namespace zu::test;
using zu::gui::SweepEffectPanel;

namespace
{
// The indexes depend on the order of allPanels: 3 and 4 are the flangers, 5 and 6 the phasers.
const PanelCase sweepPanels[] { allPanels[3], allPanels[4], allPanels[5], allPanels[6] };
const PanelCase phaserPanels[] { allPanels[5], allPanels[6] };

struct SweepPanels : ::testing::Test
{
    ZuEffectAudioProcessor processor;
    zuCustomLookAndFeel lookAndFeel;

    std::unique_ptr<zu::gui::EffectPanelFrame> build (const PanelCase& c) { return buildPanel (c, lookAndFeel, processor); }
    // Throws std::bad_cast for a panel of another type. The reference is valid only while the
    // pointer returned by build is held.
    static SweepEffectPanel& sweep (zu::gui::EffectPanelFrame& panel) { return dynamic_cast<SweepEffectPanel&> (panel); }
};
} // namespace

TEST_F (SweepPanels, BarberpoleModesHideTheWaveformBoxWhicheverWayTheModeChanges)
{
    for (const auto& c : sweepPanels)
    {
        SCOPED_TRACE (c);
        const juce::String mode = juce::String (c.prefix) + "Mode";
        // Written before the panel exists, so the box has to be hidden by setup alone, with no
        // later change of mode.
        setNormalised (processor, mode, 1.0f);
        auto built = build (c);
        auto& panel = sweep (*built);
        EXPECT_FALSE (panel.waveformBox.isVisible()) << "a stored Barberpole Down";

        // Item IDs start at 1 and the three modes sit at 0, 0.5 and 1, so ID 1 reads back as 0 and
        // the 0.5 below selects ID 2.
        panel.modeBox.setSelectedId (1, juce::sendNotificationSync);
        EXPECT_EQ (normalised (processor, mode), 0.0f);
        EXPECT_TRUE (panel.waveformBox.isVisible());

        setNormalised (processor, mode, 0.5f);
        EXPECT_EQ (panel.modeBox.getSelectedId(), 2);
        EXPECT_FALSE (panel.waveformBox.isVisible()) << "a host change to Barberpole Up";

        panel.resetParametersToDefaults();
        EXPECT_TRUE (panel.waveformBox.isVisible());
        EXPECT_EQ (panel.waveformBox.defaultItemId, 1);
        EXPECT_EQ (panel.modeBox.defaultItemId, 1);
    }
}

TEST_F (SweepPanels, RandomisingSkipsTheHiddenWaveformBox)
{
    const PanelCase c = allPanels[4];
    auto built = build (c);
    auto& panel = sweep (*built);
    // With four waveforms the steps are thirds, so 2/3 is index 2, which is item ID 3 in the check
    // below.
    setNormalised (processor, "flanger2Waveform", 2.0f / 3.0f);
    setNormalised (processor, "flanger2Mode", 0.5f);
    // Takes the mode out of the randomising. A new mode could show the waveform box again and make
    // it a proper target.
    processor.randomizableStates["flanger2Mode"] = false;
    ASSERT_FALSE (panel.waveformBox.isVisible());

    processor.randomizationManager.setRandomSeed (11);
    const auto feedbackBefore = normalised (processor, "flanger2Feedback");
    for (int i = 0; i < 8; ++i)
        panel.randomizeParameters();
    pumpMessages();
    // Shows that randomising did change something; otherwise the unchanged waveform would prove
    // nothing.
    EXPECT_NE (normalised (processor, "flanger2Feedback"), feedbackBefore);
    EXPECT_EQ (panel.waveformBox.getSelectedId(), 3);
    EXPECT_FLOAT_EQ (normalised (processor, "flanger2Waveform"), 2.0f / 3.0f);
}

// The item IDs are the stage counts themselves, so ID 6 means six stages and not the sixth item.
TEST_F (SweepPanels, StageBoxItemsAreTheStageCountsBothWays)
{
    for (const auto& c : phaserPanels)
    {
        SCOPED_TRACE (c);
        const juce::String id = juce::String (c.prefix) + "Stages";
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr);
        auto built = build (c);
        auto& box = *sweep (*built).stagesBox;
        EXPECT_EQ (box.getSelectedId(), 6);
        EXPECT_EQ (box.defaultItemId, 6);

        for (int stages = 2; stages <= 12; stages += 2)
        {
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (stages)));
            EXPECT_EQ (box.getSelectedId(), stages) << "parameter to box";
            EXPECT_EQ (box.getText(), juce::String (stages));
        }
        // The loop above leaves 12 selected, so each selection here is a real change and sends its
        // notification.
        for (int stages = 2; stages <= 12; stages += 2)
        {
            box.setSelectedId (stages, juce::sendNotificationSync);
            EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (id)->load(), static_cast<float> (stages)) << "box to parameter";
        }

        built->resetParametersToDefaults();
        EXPECT_EQ (box.getSelectedId(), 6);
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (id)->load(), 6.0f);
    }
}

TEST_F (SweepPanels, SyncedRatesFollowTheTempoOfThePanelsOwnInstance)
{
    {
        // With no setup there is no effect to ask, and the tempo falls back to 120.
        zu::gui::FlangerComponent unset (&lookAndFeel);
        EXPECT_EQ (unset.getTempo(), 120.0);
    }

    // The first and second instances get different tempos, so a panel that asks the wrong one is
    // caught.
    processor.effectChain.flanger.setBpm (90.0);
    processor.effectChain.phaser.setBpm (90.0);
    processor.effectChain.flanger2.setBpm (150.0);
    processor.effectChain.phaser2.setBpm (150.0);

    for (const auto& c : sweepPanels)
    {
        SCOPED_TRACE (c);
        const juce::String p = c.prefix;
        const double bpm = p.endsWith ("2") ? 150.0 : 90.0;
        auto built = build (c);
        auto& panel = sweep (*built);
        EXPECT_EQ (panel.getTempo(), bpm);

        panel.rateControl.getSyncButton().setToggleState (true, juce::sendNotificationSync);
        ASSERT_EQ (normalised (processor, p + "TempoSync"), 1.0f);
        // "1/4" is one cycle per beat; the link carries it to the right side.
        panel.rateControl.getLeftNoteKnob().setValue (7.0, juce::sendNotificationSync);
        // Beats per minute over 60 gives cycles per second: 90 / 60 = 1.5 and 150 / 60 = 2.5.
        EXPECT_NEAR (processor.parameters.getRawParameterValue (p + "LeftRate")->load(), bpm / 60.0, 1.0e-3);
        // Only the left knob was moved and RateLinked was not written here, so the right side
        // depends on the link being on by default.
        EXPECT_NEAR (processor.parameters.getRawParameterValue (p + "RightRate")->load(), bpm / 60.0, 1.0e-3);
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (p + "RightNoteValue")->load(), 7.0f);
    }
}
