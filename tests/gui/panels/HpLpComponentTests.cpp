/*
 * Tests an HP/LP filter panel against a real processor, with two panels alive at once: one set up
 * on filter1 with the prefix flt1, the other on filter2 with flt2. The tests work in both
 * directions: they write a parameter and read the control, or call a panel or strip action and
 * read the parameter. Several keep a value on the sibling filter and check that it stays put.
 * Layout, metering, strip and overlay checks are handed to the shared helpers, which take the
 * bench and a panel. Set-up has to come before wiring, because the prefix decides the parameter
 * IDs and group names that wiring relies on.
 */
#include "HpLpPanelTestSupport.h"

#include "gui/panels/tone/HpLpComponent.h"

namespace
{
using zu::test::PanelBench;

struct FilterPanels : ::testing::Test
{
    // Each panel gets its filter, parameter tree and prefix first; wire() then parents it, does
    // the owner's remaining steps and sizes it to 175 x 140, the size used for scale 1 in the
    // layout test.
    FilterPanels()
    {
        first.setup (&bench.processor.effectChain.filter1, &bench.processor.parameters, "flt1");
        bench.wire (first, 175, 140);
        second.setup (&bench.processor.effectChain.filter2, &bench.processor.parameters, "flt2");
        bench.wire (second, 175, 140);
    }

    // Any prefix other than "flt1" yields the second panel, so a mistyped prefix is not reported
    // here.
    zu::gui::HpLpComponent& panelFor (const juce::String& prefix) { return prefix == "flt1" ? first : second; }

    // Declared before the panels so that it is destroyed after them: they point into its processor
    // and use its look-and-feel.
    PanelBench bench;
    zu::gui::HpLpComponent first { &bench.lookAndFeel }, second { bench.lookAndFeel };
};

// What a control shows, in its parameter's plain units.
using Probe = std::function<double (zu::gui::HpLpComponent&)>;

// One row per control: the parameter suffix, which is joined to a prefix to form the ID, and a
// probe that reads the control. The two cutoffs share one two-thumb knob, so HPFFreq reads its
// minimum and LPFFreq its maximum.
const struct
{
    const char* suffix;
    Probe shown;
} filterControls[] {
    { "HPFFreq", [] (auto& p)
      { return p.hpLp.hpLpKnob.getMinValue(); } },
    { "LPFFreq", [] (auto& p)
      { return p.hpLp.hpLpKnob.getMaxValue(); } },
    { "FilterQ", [] (auto& p)
      { return p.hpLp.qKnob.getValue(); } },
    { "Enabled", [] (auto& p)
      { return p.enableButton.getToggleState() ? 1.0 : 0.0; } },
};
} // namespace

// Writes each parameter as a host would and reads the control straight afterwards without pumping
// messages, so the control has to be up to date when the write returns.
TEST_F (FilterPanels, EachControlFollowsItsOwnPrefixedParameterOnly)
{
    for (const juce::String prefix : { "flt1", "flt2" })
    {
        const auto other = prefix == "flt1" ? "flt2" : "flt1";
        for (const auto& row : filterControls)
        {
            const auto id = prefix + row.suffix;
            auto& p = bench.parameter (id);
            // The sibling is read before the write, so the later comparison can be exact: nothing
            // should have touched it, and no rounding is involved.
            const auto before = row.shown (panelFor (other));
            // The switch needs 1.0, because 0.37 lies below the halfway point and would leave it
            // off, where it already is.
            p.setValueNotifyingHost (juce::String (row.suffix) == "Enabled" ? 1.0f : 0.37f);
            EXPECT_NEAR (row.shown (panelFor (prefix)), p.convertFrom0to1 (p.getValue()), 1.0e-3) << id;
            EXPECT_EQ (row.shown (panelFor (other)), before) << id << " leaked into " << other;
        }

        auto& panel = panelFor (prefix);
        EXPECT_EQ (panel.hpLp.hpLpKnob.lowParameterID, prefix + "HPFFreq");
        EXPECT_EQ (panel.hpLp.hpLpKnob.highParameterID, prefix + "LPFFreq");
        EXPECT_EQ (panel.hpLp.qKnob.parameterID, prefix + "FilterQ");
        EXPECT_EQ (panel.enableButton.parameterID, prefix + "Enabled");
    }
}

// The tags decide which action reaches which control. The knobs carry "flt1" and the enable button
// does not, so the strip, whose group is "flt1", cannot switch the filter, while "global" and
// "tone" actions can.
TEST_F (FilterPanels, GroupsTagsAndDefaultsLetOnlyTheTabAndGlobalActionsSwitchTheFilter)
{
    // A panel without set-up has no prefix and falls back to the group name "filter"; after set-up
    // the prefix takes that place.
    EXPECT_EQ (zu::gui::HpLpComponent (&bench.lookAndFeel).getRandomizationGroups(), juce::StringArray ({ "global", "filter", "tone" }));
    EXPECT_EQ (first.getRandomizationGroups(), juce::StringArray ({ "global", "flt1", "tone" }));
    EXPECT_EQ (first.getStrip()->getRandomizationGroups(), juce::StringArray ({ "flt1" }));
    EXPECT_EQ (first.hpLp.hpLpKnob.groupTags, juce::StringArray ({ "global", "effects", "flt1", "tone" }));
    EXPECT_EQ (first.hpLp.qKnob.groupTags, juce::StringArray ({ "global", "effects", "flt1", "tone" }));
    EXPECT_EQ (first.enableButton.groupTags, juce::StringArray ({ "global", "tone" }));
    EXPECT_EQ (first.enableButton.getTooltip(), "Enable/disable HP/LP filter");
    EXPECT_EQ (first.groupFrame.getText(), "filter");

    EXPECT_DOUBLE_EQ (first.hpLp.hpLpKnob.defaultMinValue, 20.0);
    EXPECT_DOUBLE_EQ (first.hpLp.hpLpKnob.defaultMaxValue, 20000.0);
    // The tolerance allows for a default that was snapped to the parameter's value grid and so is
    // not exactly 0.707.
    EXPECT_NEAR (first.hpLp.qKnob.defaultValue, 0.707, 0.005);
    EXPECT_FALSE (first.enableButton.defaultState);
    EXPECT_EQ (first.hpLp.qKnob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (first.hpLp.qKnob.isTextBoxEditable());
    EXPECT_EQ (first.hpLp.qKnob.getTextBoxWidth(), 60);

    // The Tone tab's strip resets everything tagged "tone", the enable switch included.
    bench.set ("flt1Enabled", 1.0f);
    bench.processor.randomizationManager.resetGroups ({ "tone" });
    PanelBench::deliver();
    EXPECT_FLOAT_EQ (bench.get ("flt1Enabled"), 0.0f);
}

// Bounds are relative to each child's parent, so the two knobs start at 0, 0 inside the filter
// control. Sizes are cut to whole pixels, for example 22 * 0.75 = 16.5 gives 16. The right meter
// fits a position counted from the right edge: at 0.75 it is 131 - 3 - 2 = 126, whereas scaling
// 167 directly would give 125.
TEST_F (FilterPanels, ChildBoundsFollowTheLayoutAtEachScale)
{
    // Toggle, strip, filter control (and its two knobs), meters.
    zu::test::expectLayout (bench, first, { &first.enableButton, first.getStrip(), &first.hpLp, &first.hpLp.hpLpKnob, &first.hpLp.qKnob, &first.inputMeter, &first.outputMeter }, {
                                                                                                                                                                                      { 0.75f, 131, 105, { { 3, 3, 16, 16 }, { 22, 3, 61, 16 }, { 3, 30, 120, 67 }, { 0, 0, 75, 67 }, { 75, 0, 45, 45 }, { 3, 30, 2, 45 }, { 126, 30, 2, 45 } } },
                                                                                                                                                                                      { 1.0f, 175, 140, { { 4, 4, 22, 22 }, { 30, 4, 84, 22 }, { 5, 40, 160, 90 }, { 0, 0, 100, 90 }, { 100, 0, 60, 60 }, { 5, 40, 3, 60 }, { 167, 40, 3, 60 } } },
                                                                                                                                                                                      { 2.0f, 350, 280, { { 8, 8, 44, 44 }, { 60, 8, 168, 44 }, { 10, 80, 320, 180 }, { 0, 0, 200, 180 }, { 200, 0, 120, 120 }, { 10, 80, 6, 120 }, { 334, 80, 6, 120 } } },
                                                                                                                                                                                  });
}

TEST_F (FilterPanels, MeterTimerReadsItsOwnFilter)
{
    // Uses the second panel, so a timer that read filter1 by mistake would leave filter2's
    // metering flag on and fail.
    zu::test::expectMeterTimerFollowsTheEffect (second, bench.processor.effectChain.filter2);

    // Before set-up the timer touches no effect.
    const zu::test::DisplayFlagGuard guard;
    // With the display off, a timer that got past the missing effect would hide the meters. A
    // meter that is still visible shows that it stopped before that.
    zu::SettingsManager::getInstance().storeDisplaySignalLevels (false);
    zu::gui::HpLpComponent unset (&bench.lookAndFeel);
    unset.timerCallback();
    EXPECT_TRUE (unset.inputMeter.isVisible());
}

// The values are read right after the reset with no message pump, so the reset must have written
// the parameters before it returns. The flt2 cutoff stands by as a check that only this panel's
// filter is reset.
TEST_F (FilterPanels, ResetRestoresOpenCutoffsNeutralQAndSwitchesOff)
{
    bench.set ("flt1HPFFreq", 800.0f);
    bench.set ("flt1LPFFreq", 3000.0f);
    bench.set ("flt1FilterQ", 6.0f);
    bench.set ("flt1Enabled", 1.0f);
    bench.set ("flt2HPFFreq", 500.0f);

    first.resetParametersToDefaults();
    EXPECT_FLOAT_EQ (bench.get ("flt1HPFFreq"), 20.0f);
    EXPECT_FLOAT_EQ (bench.get ("flt1LPFFreq"), 20000.0f);
    // The first check compares with the parameter's own default after its round trip through the
    // normalised range; the next one pins that default near 0.707, so a changed default is noticed
    // too.
    EXPECT_FLOAT_EQ (bench.get ("flt1FilterQ"), bench.defaultOf ("flt1FilterQ"));
    EXPECT_NEAR (bench.get ("flt1FilterQ"), 0.707f, 0.005f);
    EXPECT_FLOAT_EQ (bench.get ("flt1Enabled"), 0.0f);
    EXPECT_FLOAT_EQ (bench.get ("flt2HPFFreq"), 500.0f);

    // Unset, the reset reaches no parameter.
    bench.set ("flt1HPFFreq", 800.0f);
    zu::gui::HpLpComponent unset (&bench.lookAndFeel);
    unset.resetParametersToDefaults();
    EXPECT_FLOAT_EQ (bench.get ("flt1HPFFreq"), 800.0f);
}

// The helper ends with a strip reset, so the cutoffs are at their defaults afterwards. They are
// checked again as plain numbers, because the helper only compares them with whatever default the
// parameter declares.
TEST_F (FilterPanels, StripActsOnItsCutoffsAndQButLeavesEnabledWhileRestartingTheFade)
{
    bench.set ("flt2HPFFreq", 500.0f);
    zu::test::expectStripLeavesTheEffectOn (bench, first, bench.processor.effectChain.filter1, "flt1Enabled", { "flt1HPFFreq", "flt1LPFFreq", "flt1FilterQ" });
    EXPECT_FLOAT_EQ (bench.get ("flt2HPFFreq"), 500.0f);
    EXPECT_FLOAT_EQ (bench.get ("flt1HPFFreq"), 20.0f);
    EXPECT_FLOAT_EQ (bench.get ("flt1LPFFreq"), 20000.0f);
}

TEST_F (FilterPanels, DisabledOverlayFollowsEnabledAndThePanelPaints)
{
    zu::test::expectOverlayFollowsEnabled (bench, first, "flt1Enabled");

    // The scale is set before the size, since the size change triggers the layout that reads it.
    bench.lookAndFeel.uiScale = 2.0f;
    second.setSize (350, 280);
    const auto image = PanelBench::snapshot (second);
    // The limit is 350 * 280 / 50 = 1960 pixels, 2 % of the image, that must differ from the
    // top-left one. A blank paint would give zero.
    EXPECT_GT (PanelBench::pixelsUnlike (image, image.getPixelAt (0, 0)), 350 * 280 / 50);
}
