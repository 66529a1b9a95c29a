/*
 * Drives a control that pairs a two-ended cutoff slider with a Q knob, first as a bare component
 * and then attached to a real processor's parameters. Knob changes travel through the binding into
 * the raw parameter values, where the tests read them back. Parameter changes are sent the other
 * way to see which prefix the control still follows. The control has to be bound to a prefix
 * before its knobs reach a parameter, and binding again moves that link.
 */
#include <gtest/gtest.h>

#include "core/ZuEffectAudioProcessor.h"
#include "gui/widgets/HpLpControl.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace
{
struct HpLpControlBench : ::testing::Test
{
    // Takes the value in the parameter's own unit and normalises it, because setValueNotifyingHost
    // expects 0 to 1. The id must name an existing parameter.
    void set (const juce::String& id, float plainValue)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    float get (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    ZuEffectAudioProcessor processor;
    zuCustomLookAndFeel lookAndFeel;
    // Built with a pointer to lookAndFeel, so it is declared after it and destroyed before it.
    zu::HpLpControl control { &lookAndFeel };
};
} // namespace

TEST_F (HpLpControlBench, PreferredSizeAndChildBoundsScaleTermByTerm)
{
    // Each length is scaled on its own and fractions are cut: at 0.75 the height 90 gives 67.5 and
    // is expected as 67. The Q knob starts where the range knob ends, 75 + 45 = 120.
    const struct
    {
        float scale;
        juce::Rectangle<int> preferred, range, q;
    } rows[] {
        { 0.75f, { 0, 0, 120, 67 }, { 0, 0, 75, 67 }, { 75, 0, 45, 45 } },
        { 1.0f, { 0, 0, 160, 90 }, { 0, 0, 100, 90 }, { 100, 0, 60, 60 } },
        { 1.5f, { 0, 0, 240, 135 }, { 0, 0, 150, 135 }, { 150, 0, 90, 90 } },
    };
    for (const auto& row : rows)
    {
        lookAndFeel.uiScale = row.scale;
        EXPECT_EQ (zu::HpLpControl::getPreferredSize (&lookAndFeel), row.preferred) << row.scale;
        control.setBounds (row.preferred);
        // setBounds calls resized only when the size changes; the explicit call lays out the
        // children in any case.
        control.resized();
        EXPECT_EQ (control.hpLpKnob.getBounds(), row.range) << row.scale;
        EXPECT_EQ (control.qKnob.getBounds(), row.q) << row.scale;
    }
    EXPECT_EQ (control.hpLpKnob.getDisplayName(), "HP/LP");
    EXPECT_EQ (control.hpLpKnob.textValueSuffix, " Hz");
    EXPECT_EQ (control.hpLpKnob.numDecimalPlaces, 0);
    EXPECT_EQ (control.qKnob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
}

TEST_F (HpLpControlBench, BindTakesTheCutoffRangeAndARebindLetsGoOfTheOldPrefix)
{
    control.bind (&processor.parameters, "reverb");
    EXPECT_DOUBLE_EQ (control.hpLpKnob.getRangeMinimum(), 20.0);
    EXPECT_DOUBLE_EQ (control.hpLpKnob.getRangeMaximum(), 20000.0);
    EXPECT_NEAR (control.hpLpKnob.getSkewFactor(), 0.3, 1.0e-6);

    control.hpLpKnob.setValues (300.0, 5000.0, true);
    control.qKnob.setValue (4.0, juce::sendNotificationSync);
    // The lower end of the range knob lands in the HPF parameter and the upper end in the LPF
    // parameter.
    EXPECT_FLOAT_EQ (get ("reverbHPFFreq"), 300.0f);
    EXPECT_FLOAT_EQ (get ("reverbLPFFreq"), 5000.0f);
    EXPECT_FLOAT_EQ (get ("reverbFilterQ"), 4.0f);

    control.bind (&processor.parameters, "delay");
    // Had the old link survived, the lower handle would now follow to 900 instead of standing at
    // 20.
    set ("reverbHPFFreq", 900.0f);
    EXPECT_DOUBLE_EQ (control.hpLpKnob.getMinValue(), 20.0) << "shows the delay's cutoff, not the reverb's";
    control.qKnob.setValue (2.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (get ("delayFilterQ"), 2.0f);
    EXPECT_FLOAT_EQ (get ("reverbFilterQ"), 4.0f);

    // Reset reaches the bound prefix only, so the delay's Q returns to its default while the
    // reverb's 900 stays.
    control.resetToDefaults();
    EXPECT_NEAR (get ("delayFilterQ"), 0.707f, 0.005f);
    EXPECT_FLOAT_EQ (get ("reverbHPFFreq"), 900.0f);
}

TEST_F (HpLpControlBench, UnknownOrMissingParametersAreSkipped)
{
    // The 5 is a marker: it would be lost if a reset reached flt1 while the control is unbound or
    // bound without a parameter tree.
    set ("flt1FilterQ", 5.0f);
    control.resetToDefaults();
    control.bind (nullptr, "flt1");
    control.resetToDefaults();

    // Set without notification, so the surviving 3 shows that neither bind nor reset moves a knob
    // that has no parameter behind it.
    control.qKnob.setValue (3.0, juce::dontSendNotification);
    control.bind (&processor.parameters, "nosuch");
    control.resetToDefaults();
    EXPECT_DOUBLE_EQ (control.qKnob.getValue(), 3.0);
    EXPECT_FLOAT_EQ (get ("flt1FilterQ"), 5.0f);
}
