/*
 * Checks the delay panel against a real processor's parameter store: which parameter each control
 * is bound to, how note values become milliseconds, where the children sit at three scales, and
 * what reset and randomize may change. The fixture first hands the panel the delay effect and the
 * store, then lets the bench wire it, and each test starts from that state. A test moves a
 * parameter or a control and reads the other side. Shared helpers in zu::test do much of the
 * checking, so what a test adds is the delay's IDs, its controls and the expected numbers.
 */
#include "HpLpPanelTestSupport.h"

#include "gui/panels/post/DelayComponent.h"

namespace
{
using zu::test::PanelBench;

// A fresh processor and panel for each test, so parameter values changed in one test don't carry
// over to the next.
struct DelayPanel : ::testing::Test
{
    DelayPanel()
    {
        // The effect and the store go in before the bench wires the panel, the same order the
        // panel's owner follows. The size 435 by 135 is the scale 1 row of the layout test.
        panel.setup (&bench.processor.effectChain.delay, &bench.processor.parameters);
        bench.wire (panel, 435, 135);
    }

    zuRandomizableSlider& leftNote() { return panel.tempo.getLeftNoteKnob(); }

    // The bench must stay declared before the panel: the panel's initializer takes the address of
    // the bench's look-and-feel, and since members are destroyed in reverse order, the panel goes
    // while the effect, the store and the look-and-feel still exist.
    PanelBench bench;
    zu::gui::DelayComponent panel { &bench.lookAndFeel };
};

// Index of a note value in the parameter's choice list, by its name.
int noteIndex (PanelBench& bench, const juce::String& name)
{
    // Gives -1 both when the parameter isn't a choice and when the name isn't in its list, so a
    // misspelt note shows up as a wrong time and not as a crash.
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&bench.parameter ("delayLeftNoteValue"));
    return choice != nullptr ? choice->choices.indexOf (name) : -1;
}
} // namespace

TEST_F (DelayPanel, EachControlShowsItsParameter)
{
    auto& p = panel;
    // Turns a toggle into 1 or 0 so that a button can be compared with its parameter's plain value
    // in the same way as a knob.
    const auto on = [] (juce::Button& b)
    { return b.getToggleState() ? 1.0 : 0.0; };
    // Each ID is paired with a function and not a value, so the control can be read at the moment
    // of the check. The two filter cutoffs share one knob with two thumbs: its minimum is the HPF
    // and its maximum the LPF.
    zu::test::expectControlsFollowTheirParameters (bench, {
                                                              { "delayLeftTime", [&]
                                                                { return p.tempo.getLeftValueKnob().getValue(); } },
                                                              { "delayRightTime", [&]
                                                                { return p.tempo.getRightValueKnob().getValue(); } },
                                                              { "delayLeftNoteValue", [&]
                                                                { return p.tempo.getLeftNoteKnob().getValue(); } },
                                                              { "delayRightNoteValue", [&]
                                                                { return p.tempo.getRightNoteKnob().getValue(); } },
                                                              { "delayFeedback", [&]
                                                                { return p.feedbackKnob.getValue(); } },
                                                              { "delayMix", [&]
                                                                { return p.mixKnob.getValue(); } },
                                                              { "delayHPFFreq", [&]
                                                                { return p.hpLp.hpLpKnob.getMinValue(); } },
                                                              { "delayLPFFreq", [&]
                                                                { return p.hpLp.hpLpKnob.getMaxValue(); } },
                                                              { "delayFilterQ", [&]
                                                                { return p.hpLp.qKnob.getValue(); } },
                                                              { "delayEnabled", [&]
                                                                { return on (p.enableButton); } },
                                                              { "delaySpillover", [&]
                                                                { return on (p.spilloverButton); } },
                                                              { "delayTempoSync", [&]
                                                                { return on (p.tempo.getSyncButton()); } },
                                                              { "delayTimeLinked", [&]
                                                                { return on (p.tempo.getLinkButton()); } },
                                                          });

    // A control's ID string is separate from its value, so it is compared on its own. The
    // two-thumb knob keeps its HPF ID in lowParameterID.
    const std::pair<juce::String, juce::String> ids[] {
        { p.tempo.getLeftValueKnob().parameterID, "delayLeftTime" },
        { p.tempo.getRightValueKnob().parameterID, "delayRightTime" },
        { p.tempo.getLeftNoteKnob().parameterID, "delayLeftNoteValue" },
        { p.tempo.getRightNoteKnob().parameterID, "delayRightNoteValue" },
        { p.feedbackKnob.parameterID, "delayFeedback" },
        { p.mixKnob.parameterID, "delayMix" },
        { p.hpLp.hpLpKnob.lowParameterID, "delayHPFFreq" },
        { p.hpLp.qKnob.parameterID, "delayFilterQ" },
        { p.enableButton.parameterID, "delayEnabled" },
        { p.spilloverButton.parameterID, "delaySpillover" },
    };
    for (const auto& [actual, expected] : ids)
        EXPECT_EQ (actual, expected);
    // The tags decide who reaches what: the strip works on "delay" alone, while the enable button
    // is tagged only "global". That is how the strip's actions pass over delayEnabled.
    EXPECT_EQ (p.getRandomizationGroups(), juce::StringArray ({ "global", "delay" }));
    EXPECT_EQ (p.getStrip()->getRandomizationGroups(), juce::StringArray ({ "delay" }));
    EXPECT_EQ (p.enableButton.groupTags, juce::StringArray ({ "global" }));
    EXPECT_EQ (leftNote().groupTags, juce::StringArray ({ "global", "delay" }));
    // 7 is the index of "1/4" in the choice list, which the next test asserts.
    EXPECT_DOUBLE_EQ (leftNote().defaultValue, 7.0);
    EXPECT_EQ (leftNote().getTextBoxWidth(), 70);
    EXPECT_EQ (p.feedbackKnob.getTextBoxWidth(), 60);
}

TEST_F (DelayPanel, NoteValuesConvertAtAFixed120Bpm)
{
    bench.set ("delayTempoSync", 1.0f);
    ASSERT_TRUE (panel.tempo.isSynced());
    // The rows below look notes up by name, so the test stops here if the list isn't the one
    // expected.
    ASSERT_EQ (noteIndex (bench, "1/4"), 7);

    // At 120 BPM a beat lasts 60000 / 120 = 500 ms, so "1/4" is 500, "1/8" half of it and "1/2"
    // double. For "1/4D" the rounded table gives 500 / 0.667 = 749.6, which is 0.4 short of 750
    // and inside the 0.5 tolerance. A tolerance of 0 asks for the exact value.
    const struct
    {
        const char* note;
        float ms, tolerance;
    } rows[] {
        { "1/8", 250.0f, 0.0f },
        { "1/4", 500.0f, 0.0f },
        { "1/2", 1000.0f, 0.0f },
        // The shared note table keeps dotted values to three decimals (0.667 cycles per beat).
        { "1/4D", 750.0f, 0.5f },
        { "4/1", 5000.0f, 0.0f }, // 8 s, clamped to the longest time
    };
    for (const auto& row : rows)
    {
        // The synchronous notification runs the listeners before setValue returns, so the time can
        // be read on the next line. A slider notifies only when its value changes, so neighbouring
        // rows must name different notes.
        leftNote().setValue (noteIndex (bench, row.note), juce::sendNotificationSync);
        EXPECT_NEAR (bench.get ("delayLeftTime"), row.ms, row.tolerance) << row.note;
    }
    EXPECT_DOUBLE_EQ (zu::gui::DelayComponent::fixedTempo, 120.0);
}

TEST_F (DelayPanel, ChildBoundsFollowTheLayoutAtEachScale)
{
    auto& p = panel;
    // Each row holds the scale, the panel's width and height, then the bounds in the order of the
    // child list. Terms are scaled and cut to whole pixels one by one and then added, so a row
    // can't be had by scaling the row for 1.0: the mix knob's x at 0.75 is 6 + 97 + 45 + 120 + 3 =
    // 271, while 365 * 0.75 would give 273.
    zu::test::expectLayout (bench, p, { &p.enableButton, p.getStrip(), &p.tempo, &p.feedbackKnob, &p.hpLp, &p.mixKnob, &p.spilloverButton, &p.inputMeter, &p.outputMeter }, {
                                                                                                                                                                                { 0.75f, 326, 101, { { 6, 3, 16, 16 }, { 25, 3, 61, 16 }, { 6, 30, 97, 45 }, { 103, 30, 45, 45 }, { 148, 30, 120, 67 }, { 271, 30, 45, 45 }, { 13, 78, 67, 16 }, { 3, 30, 2, 45 }, { 321, 30, 2, 45 } } },
                                                                                                                                                                                { 1.0f, 435, 135, { { 9, 4, 22, 22 }, { 35, 4, 84, 22 }, { 10, 40, 130, 60 }, { 140, 40, 60, 60 }, { 200, 40, 160, 90 }, { 365, 40, 60, 60 }, { 20, 105, 90, 22 }, { 5, 40, 3, 60 }, { 427, 40, 3, 60 } } },
                                                                                                                                                                                { 2.0f, 870, 270, { { 18, 8, 44, 44 }, { 70, 8, 168, 44 }, { 20, 80, 260, 120 }, { 280, 80, 120, 120 }, { 400, 80, 320, 180 }, { 730, 80, 120, 120 }, { 40, 210, 180, 44 }, { 10, 80, 6, 120 }, { 854, 80, 6, 120 } } },
                                                                                                                                                                            });
}

TEST_F (DelayPanel, MeterTimerReadsTheDelay)
{
    zu::test::expectMeterTimerFollowsTheEffect (panel, bench.processor.effectChain.delay);
}

TEST_F (DelayPanel, NoRandomizeOrResetTouchesSpilloverSyncOrLinkAndTheStripLeavesEnabled)
{
    // Spillover and link are set by hand, while sync is left at its starting value of 0. The
    // lambda below expects exactly these three values after each action.
    bench.set ("delaySpillover", 1.0f);
    bench.set ("delayTimeLinked", 0.0f);
    const auto unchangedSwitches = [&]
    {
        EXPECT_FLOAT_EQ (bench.get ("delaySpillover"), 1.0f);
        EXPECT_FLOAT_EQ (bench.get ("delayTempoSync"), 0.0f);
        EXPECT_FLOAT_EQ (bench.get ("delayTimeLinked"), 0.0f);
    };
    // The strip's reset also returns the note values, which its randomize skips while hidden.
    bench.set ("delayLeftNoteValue", 3.0f);
    // The note value was moved to 3 beforehand, so finding 7 afterwards shows that the strip's
    // reset wrote it.
    zu::test::expectStripLeavesTheEffectOn (bench, panel, bench.processor.effectChain.delay, "delayEnabled", { "delayLeftTime", "delayRightTime", "delayFeedback", "delayMix", "delayHPFFreq", "delayFilterQ" });
    EXPECT_FLOAT_EQ (bench.get ("delayLeftNoteValue"), 7.0f);
    unchangedSwitches();

    // A single random draw could leave a two-state switch where it was by chance. With even odds,
    // eight rounds in a row would hide a change only once in 256 runs.
    for (int i = 0; i < 8; ++i)
    {
        panel.randomizeParameters();
        PanelBench::deliver();
        unchangedSwitches();
    }

    // The panel's own reset leaves the note values.
    bench.set ("delayLeftNoteValue", 3.0f);
    // Moved off their defaults so that the reset has something to undo.
    bench.set ("delayLeftTime", 1234.0f);
    bench.set ("delayHPFFreq", 900.0f);
    panel.resetParametersToDefaults();
    // Unlike the strip, the panel's own reset covers delayEnabled too, so it belongs in this list.
    zu::test::expectAtDefaults (bench, { "delayLeftTime", "delayRightTime", "delayFeedback", "delayMix", "delayHPFFreq", "delayLPFFreq", "delayFilterQ", "delayEnabled" });
    EXPECT_FLOAT_EQ (bench.get ("delayLeftNoteValue"), 3.0f);
    unchangedSwitches();
    zu::test::expectOutsideTheRegistry (panel.spilloverButton);
}

TEST_F (DelayPanel, DisabledOverlayFollowsEnabledAndThePanelPaints)
{
    zu::test::expectOverlayFollowsEnabled (bench, panel, "delayEnabled");
}
