/*
 * Checks the reverb panel as a view of the processor's reverb: what its controls show, where they
 * sit, and what randomizing and resetting may change. The fixture binds a fresh panel to the
 * bench's processor for each test, so a value written through the bench can be read back from a
 * control, and a panel action can be read back from the bench. Spillover is the exception that
 * several tests circle around: it follows its parameter like the other controls, but randomizing,
 * resetting and the registry must pass it by.
 */
#include "HpLpPanelTestSupport.h"

#include "gui/panels/post/ReverbComponent.h"

namespace
{
using zu::test::PanelBench;

// The bench is declared before the panel because the panel's initializer takes the bench's look
// and feel. Members are destroyed in reverse order, so the panel is gone before the processor and
// look and feel it refers to.
struct ReverbPanel : ::testing::Test
{
    ReverbPanel()
    {
        // The panel gets its effect and parameters before it is wired. The size passed to wire(),
        // 440 by 135, is the one the layout test expects at scale 1.0.
        panel.setup (&bench.processor.effectChain.reverb, &bench.processor.parameters);
        bench.wire (panel, 440, 135);
    }

    PanelBench bench;
    zu::gui::ReverbComponent panel { bench.lookAndFeel };
};
} // namespace

TEST_F (ReverbPanel, EachControlShowsItsParameter)
{
    auto& p = panel;
    // Turns a toggle into 1.0 or 0.0, so buttons and knobs can share one table of getters that
    // return a number.
    const auto on = [] (juce::Button& b)
    { return b.getToggleState() ? 1.0 : 0.0; };
    // Both filter cutoffs live on one two-value knob: the high-pass frequency is its lower handle
    // and the low-pass frequency its upper one, hence getMinValue() and getMaxValue() on the same
    // control.
    zu::test::expectControlsFollowTheirParameters (bench, {
                                                              { "reverbRoomSize", [&]
                                                                { return p.sizeKnob.getValue(); } },
                                                              { "reverbDamping", [&]
                                                                { return p.dampingKnob.getValue(); } },
                                                              { "reverbWidth", [&]
                                                                { return p.widthKnob.getValue(); } },
                                                              { "reverbMix", [&]
                                                                { return p.mixKnob.getValue(); } },
                                                              { "reverbHPFFreq", [&]
                                                                { return p.hpLp.hpLpKnob.getMinValue(); } },
                                                              { "reverbLPFFreq", [&]
                                                                { return p.hpLp.hpLpKnob.getMaxValue(); } },
                                                              { "reverbFilterQ", [&]
                                                                { return p.hpLp.qKnob.getValue(); } },
                                                              { "reverbEnabled", [&]
                                                                { return on (p.enableButton); } },
                                                              { "reverbSpillover", [&]
                                                                { return on (p.spilloverButton); } },
                                                          });

    const std::pair<juce::String, juce::String> ids[] {
        { p.sizeKnob.parameterID, "reverbRoomSize" },
        { p.dampingKnob.parameterID, "reverbDamping" },
        { p.widthKnob.parameterID, "reverbWidth" },
        { p.mixKnob.parameterID, "reverbMix" },
        { p.hpLp.hpLpKnob.lowParameterID, "reverbHPFFreq" },
        { p.hpLp.qKnob.parameterID, "reverbFilterQ" },
        { p.enableButton.parameterID, "reverbEnabled" },
        { p.spilloverButton.parameterID, "reverbSpillover" },
    };
    for (const auto& [actual, expected] : ids)
        EXPECT_EQ (actual, expected);
    // The panel answers to two groups and its strip only to "reverb". The enable button is tagged
    // "global" alone, so an action limited to the strip's group does not match it, while the
    // filter Q knob matches either way.
    EXPECT_EQ (p.getRandomizationGroups(), juce::StringArray ({ "global", "reverb" }));
    EXPECT_EQ (p.getStrip()->getRandomizationGroups(), juce::StringArray ({ "reverb" }));
    EXPECT_EQ (p.enableButton.groupTags, juce::StringArray ({ "global" }));
    EXPECT_EQ (p.hpLp.qKnob.groupTags, juce::StringArray ({ "global", "reverb" }));
    EXPECT_EQ (p.sizeKnob.getTextBoxWidth(), 70);
    EXPECT_EQ (p.mixKnob.getTextBoxWidth(), 60);
}

TEST_F (ReverbPanel, ChildBoundsFollowTheLayoutAtEachScale)
{
    auto& p = panel;
    // The rectangles in each row follow the order of this child list, so a child added or moved
    // here needs the same change in every row. The 0.75 row is not simply the 1.0 row multiplied:
    // the damping knob sits at 54, not at 75 * 0.75 = 56, which agrees with 6 + 45 + 3, the 5
    // pixel gap having dropped from 3.75 to 3.
    zu::test::expectLayout (bench, p, { &p.enableButton, p.getStrip(), &p.sizeKnob, &p.dampingKnob, &p.widthKnob, &p.hpLp, &p.mixKnob, &p.spilloverButton, &p.inputMeter, &p.outputMeter }, {
                                                                                                                                                                                                { 0.75f, 330, 101, { { 6, 3, 16, 16 }, { 25, 3, 61, 16 }, { 6, 30, 45, 45 }, { 54, 30, 45, 45 }, { 102, 30, 45, 45 }, { 147, 30, 120, 67 }, { 270, 30, 45, 45 }, { 10, 78, 67, 16 }, { 3, 30, 2, 45 }, { 325, 30, 2, 45 } } },
                                                                                                                                                                                                { 1.0f, 440, 135, { { 9, 4, 22, 22 }, { 35, 4, 84, 22 }, { 10, 40, 60, 60 }, { 75, 40, 60, 60 }, { 140, 40, 60, 60 }, { 200, 40, 160, 90 }, { 365, 40, 60, 60 }, { 15, 105, 90, 22 }, { 5, 40, 3, 60 }, { 432, 40, 3, 60 } } },
                                                                                                                                                                                                { 2.0f, 880, 270, { { 18, 8, 44, 44 }, { 70, 8, 168, 44 }, { 20, 80, 120, 120 }, { 150, 80, 120, 120 }, { 280, 80, 120, 120 }, { 400, 80, 320, 180 }, { 730, 80, 120, 120 }, { 30, 210, 180, 44 }, { 10, 80, 6, 120 }, { 864, 80, 6, 120 } } },
                                                                                                                                                                                            });
}

TEST_F (ReverbPanel, MeterTimerReadsTheReverb)
{
    // This is the same reverb object the fixture gave to setup(), so the helper and the panel work
    // on one effect.
    zu::test::expectMeterTimerFollowsTheEffect (panel, bench.processor.effectChain.reverb);
}

TEST_F (ReverbPanel, NoRandomizeOrResetTouchesSpilloverAndTheStripLeavesEnabled)
{
    // Spillover is written once here and not again, so each later check for 1.0 covers everything
    // that has run since this line.
    bench.set ("reverbSpillover", 1.0f);
    zu::test::expectStripLeavesTheEffectOn (bench, panel, bench.processor.effectChain.reverb, "reverbEnabled", { "reverbRoomSize", "reverbDamping", "reverbWidth", "reverbMix", "reverbHPFFreq", "reverbFilterQ" });
    EXPECT_FLOAT_EQ (bench.get ("reverbSpillover"), 1.0f);

    // One round could leave a toggle at 1.0 by luck. If spillover were drawn evenly, eight rounds
    // in a row would do so only once in 256 runs.
    for (int i = 0; i < 8; ++i)
    {
        panel.randomizeParameters();
        PanelBench::deliver();
        EXPECT_FLOAT_EQ (bench.get ("reverbSpillover"), 1.0f);
    }

    // Moves both cutoffs away from the 20 and 20000 expected below, so the reset has something to
    // undo, and keeps the lower handle under the upper one.
    bench.set ("reverbHPFFreq", 700.0f);
    bench.set ("reverbLPFFreq", 2000.0f);
    bench.set ("reverbDamping", 0.1f);
    panel.resetParametersToDefaults();
    // The switch belongs in this list though the strip must leave it on: the button carries the
    // panel's "global" tag but not the strip's "reverb" tag.
    zu::test::expectAtDefaults (bench, { "reverbRoomSize", "reverbDamping", "reverbWidth", "reverbMix", "reverbHPFFreq", "reverbLPFFreq", "reverbFilterQ", "reverbEnabled" });
    // Writing the defaults out as numbers makes this test fail if the parameters' own defaults are
    // ever changed.
    EXPECT_FLOAT_EQ (bench.get ("reverbHPFFreq"), 20.0f);
    EXPECT_FLOAT_EQ (bench.get ("reverbLPFFreq"), 20000.0f);
    EXPECT_FLOAT_EQ (bench.get ("reverbSpillover"), 1.0f);
    zu::test::expectOutsideTheRegistry (panel.spilloverButton);
}

TEST_F (ReverbPanel, RegistersEveryControlButSpillover)
{
    auto& registry = bench.processor.randomizationManager;
    // The fixture's panel shares this registry, so only the growth caused by a second panel is
    // measured, not the totals.
    const auto before = registry.getCounts();
    zu::gui::ReverbComponent another (bench.lookAndFeel);
    another.setup (&bench.processor.effectChain.reverb, &bench.processor.parameters);
    bench.wire (another, 440, 135);
    const auto after = registry.getCounts();
    // The five sliders are size, damping, width, mix and filter Q, the two-value slider is the
    // cutoff pair, and the one button is the enable switch. Registering spillover as well would
    // make the last difference 2.
    EXPECT_EQ (after.sliders - before.sliders, 5u);
    EXPECT_EQ (after.twoValueSliders - before.twoValueSliders, 1u);
    EXPECT_EQ (after.buttons - before.buttons, 1u);
}

TEST_F (ReverbPanel, DisabledOverlayFollowsEnabledAndThePanelPaints)
{
    zu::test::expectOverlayFollowsEnabled (bench, panel, "reverbEnabled");
}
