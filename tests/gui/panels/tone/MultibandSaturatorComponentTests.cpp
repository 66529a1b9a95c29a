/*
 * Tests the multiband saturator panel against a real processor: layout, parameter binding, resets,
 * randomization and painting. The strip's reset and randomize do not act at once. They start a
 * fade in the amplifier, which advances as audio blocks are processed, and the change is made on
 * the message thread once the output is silent. Tests of the strip therefore alternate between
 * processing blocks and pumping messages, in that order. The panel's own reset and the group reset
 * bypass the fade, and they reach different sets of controls.
 */
#include <gtest/gtest.h>

#include "dsp/WaveshaperCurve.h"
#include "gui/panels/tone/MultibandSaturatorComponent.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PanelWiring.h"
#include "tests/support/ProcessorDriver.h"

using zu::dsp::TransitionFade;
using zu::gui::MultibandSaturatorComponent;
using R = juce::Rectangle<int>;

namespace
{
// Member order matters: the processor and amplifier references bind into the driver, so it comes
// first. The panel comes last and is destroyed first, while the look-and-feel and the amplifier it
// points to still exist.
struct AmpPanelFixture : ::testing::Test
{
    AmpPanelFixture()
    {
        panel.setup (&amplifier, &processor.parameters);
        zu::test::wireAsItsOwnerDoes (panel, processor);
        panel.setSize (1300, 135);
    }

    float value (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }
    void set (const juce::String& id, float plain) { driver.set (id, plain); }

    // Blocks through the chain until the fade reaches `state`, or `limit` blocks have passed.
    void processUntil (int state, int limit = 20)
    {
        for (int i = 0; i < limit && amplifier.transitionFade.getState() != state; ++i)
            driver.process (256, zu::test::constant);
    }

    void runWholeFade()
    {
        // The pump in the middle is what runs the pending action. Without it the fade would stay
        // in its waiting state and the second call would use up its blocks.
        processUntil (TransitionFade::waitingForAction);
        zu::test::pumpMessages();
        processUntil (TransitionFade::idle);
    }

    // Every control away from its default, and a drawn curve.
    void moveEverything()
    {
        set ("ampLowMidSplit", 150.0f);
        set ("ampMidHighSplit", 9000.0f);
        for (const char* id : { "ampLowPreAsymmetry", "ampMidWet", "ampHighDry" })
            set (id, 0.3f);
        set ("ampMidSaturation", 40.0f);
        set ("ampSatMix", 0.25f);
        set ("ampWsMix", 0.75f);
        amplifier.waveshaperCurve.drawLine (-1.0f, 0.2f, 1.0f, 0.2f);
        // drawLine changes the table behind the editor's back. This call does what follows a mouse
        // edit, after which the curve counts as a custom preset.
        panel.curveEditor->afterEdit();
    }

    zu::test::ProcessorDriver driver;
    ZuEffectAudioProcessor& processor = driver.processor;
    zu::dsp::MultibandSaturator& amplifier = processor.effectChain.amplifier;
    zuCustomLookAndFeel lookAndFeel;
    MultibandSaturatorComponent panel { &lookAndFeel };
};
} // namespace

// The second row holds the first one's numbers doubled, written out in full so that a rounding or
// scaling slip in the layout shows up.
TEST_F (AmpPanelFixture, ControlsFollowTheLayoutNumbersAtScalesOneAndTwo)
{
    const struct
    {
        float scale;
        R enable;
        int stripX;
        R crossover;
        int bandX[3], bandKnobX[4], knobY, knob;
        R type, sat, ws, editor, inputMeter;
    } rows[] {
        { 1.0f, { 4, 4, 22, 22 }, 30, { 5, 40, 100, 90 }, { 105, 380, 655 }, { 5, 70, 135, 200 }, 60, 60, { 930, 40, 140, 90 }, { 935, 60, 60, 60 }, { 1000, 60, 60, 60 }, { 1075, 40, 210, 90 }, { 5, 40, 3, 60 } },
        { 2.0f, { 8, 8, 44, 44 }, 60, { 10, 80, 200, 180 }, { 210, 760, 1310 }, { 10, 140, 270, 400 }, 120, 120, { 1860, 80, 280, 180 }, { 1870, 120, 120, 120 }, { 2000, 120, 120, 120 }, { 2150, 80, 420, 180 }, { 10, 80, 6, 120 } },
    };
    for (const auto& row : rows)
    {
        lookAndFeel.uiScale = row.scale;
        panel.setSize (static_cast<int> (1300 * row.scale), static_cast<int> (135 * row.scale));
        // Called explicitly because setSize does nothing when the size is unchanged, and the
        // fixture has already given the panel 1300 x 135.
        panel.resized();
        const auto s = row.scale;
        EXPECT_EQ (panel.groupFrame.getBounds(), panel.getLocalBounds());
        EXPECT_EQ (panel.enableButton.getBounds(), row.enable) << s;
        // The strip sits 4 pixels right of the enable button, 4 + 22 + 4 = 30, and takes its width
        // from its own contents.
        EXPECT_EQ (panel.getStrip()->getBounds(), R (row.stripX, row.enable.getY(), panel.getStrip()->getRequiredWidth(), row.enable.getHeight())) << s;
        EXPECT_EQ (panel.crossoverKnob.getBounds(), row.crossover) << s;
        for (size_t b = 0; b < 3; ++b)
        {
            const auto& band = panel.bands[b];
            // Each band box is 270 wide with a gap of 5 to the next: 105 + 270 + 5 = 380.
            EXPECT_EQ (band.group.getBounds(), R (row.bandX[b], row.crossover.getY(), static_cast<int> (270 * s), row.crossover.getHeight())) << s;
            const auto knobs = band.knobs();
            // Knob positions in the table are relative to their band, so the middle band's second
            // knob starts at 380 + 70 = 450.
            for (size_t k = 0; k < 4; ++k)
                EXPECT_EQ (knobs[k]->getBounds(), R (row.bandX[b] + row.bandKnobX[k], row.knobY, row.knob, row.knob)) << s << " band " << b << " knob " << k;
        }
        EXPECT_EQ (panel.typeGroup.getBounds(), row.type) << s;
        EXPECT_EQ (panel.satMixKnob->getBounds(), row.sat) << s;
        EXPECT_EQ (panel.wsMixKnob->getBounds(), row.ws) << s;
        EXPECT_EQ (panel.curveEditor->getBounds(), row.editor) << s;
        EXPECT_EQ (panel.inputMeter.getBounds(), row.inputMeter) << s;
        // The output meter mirrors the input meter: at scale 1 its left edge is 1300 - 5 - 3 =
        // 1292.
        EXPECT_EQ (panel.outputMeter.getBounds(), row.inputMeter.withX (panel.getWidth() - row.inputMeter.getX() - row.inputMeter.getWidth())) << s;
    }
}

TEST_F (AmpPanelFixture, BindsEveryControlAndCarriesTheToneStageTags)
{
    EXPECT_EQ (panel.getRandomizationGroups(), juce::StringArray ({ "global", "saturator", "tone" }));
    EXPECT_EQ (panel.getStrip()->getRandomizationGroups(), juce::StringArray ({ "saturator" }));
    EXPECT_EQ (panel.enableButton.parameterID, "ampEnabled");
    // The switch lacks the "saturator" tag, the one group that the panel's strip works on, so a
    // strip action passes it by.
    EXPECT_EQ (panel.enableButton.groupTags, juce::StringArray ({ "global", "tone" }));
    EXPECT_EQ (panel.crossoverKnob.lowParameterID, "ampLowMidSplit");
    EXPECT_EQ (panel.crossoverKnob.highParameterID, "ampMidHighSplit");

    // The order is part of the check: low, mid and high with four knobs each, then the two mixes,
    // 3 x 4 + 2 = 14.
    const juce::StringArray ids { "ampLowPreAsymmetry", "ampLowSaturation", "ampLowWet", "ampLowDry", "ampMidPreAsymmetry", "ampMidSaturation", "ampMidWet", "ampMidDry", "ampHighPreAsymmetry", "ampHighSaturation", "ampHighWet", "ampHighDry", "ampSatMix", "ampWsMix" };
    const juce::StringArray tags { "global", "effects", "saturator", "tone" };
    const auto knobs = panel.getKnobs();
    // Has to stop the test on a mismatch, since the loop below uses the knob index to look up the
    // id list.
    ASSERT_EQ (knobs.size(), 14u);
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        EXPECT_EQ (knobs[i]->parameterID, ids[static_cast<int> (i)]);
        EXPECT_EQ (knobs[i]->groupTags, tags) << ids[static_cast<int> (i)];
        EXPECT_EQ (knobs[i]->getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ (knobs[i]->getTextBoxWidth(), 60);
    }
    EXPECT_EQ (panel.crossoverKnob.groupTags, tags);
    EXPECT_DOUBLE_EQ (panel.bands[1].wetKnob->defaultValue, 1.0);
    EXPECT_DOUBLE_EQ (panel.crossoverKnob.defaultMaxValue, 4000.0);
    EXPECT_EQ (panel.bands[0].group.getText(), "low ");
    EXPECT_EQ (panel.bands[2].group.getName(), "minimal");
    EXPECT_EQ (panel.bands[1].saturationKnob->getTextValueSuffix(), " dB");
    EXPECT_EQ (panel.curveEditor->getCurve(), &amplifier.waveshaperCurve);
    EXPECT_EQ (amplifier.waveshaperCurve.editMode, 1);

    // The knobs write the parameters.
    panel.bands[2].dryKnob->setValue (0.4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value ("ampHighDry"), 0.4f);
}

// The direct reset takes effect inside the call, with no fade and no message pump. It covers the
// crossover and band controls but leaves the switch, both mixes and the drawn curve.
TEST_F (AmpPanelFixture, PanelResetLeavesEnableMixesAndCurveAsTheyAre)
{
    set ("ampEnabled", 1.0f);
    moveEverything();
    // A copy taken before the reset, so the whole table can be compared afterwards.
    const auto curve = amplifier.waveshaperCurve.table;

    // The editor's global reset reaches the amplifier only through this call.
    panel.resetParametersToDefaults();

    EXPECT_FLOAT_EQ (value ("ampLowMidSplit"), 333.0f);
    EXPECT_FLOAT_EQ (value ("ampMidHighSplit"), 4000.0f);
    EXPECT_FLOAT_EQ (value ("ampLowPreAsymmetry"), 0.0f);
    EXPECT_FLOAT_EQ (value ("ampMidSaturation"), 0.0f);
    EXPECT_FLOAT_EQ (value ("ampMidWet"), 1.0f);
    EXPECT_FLOAT_EQ (value ("ampHighDry"), 0.0f);

    EXPECT_FLOAT_EQ (value ("ampEnabled"), 1.0f);
    EXPECT_FLOAT_EQ (value ("ampSatMix"), 0.25f);
    EXPECT_FLOAT_EQ (value ("ampWsMix"), 0.75f);
    EXPECT_EQ (amplifier.waveshaperCurve.table, curve);
    EXPECT_EQ (amplifier.waveshaperCurve.presetIndex, zu::dsp::WaveshaperCurve::customPreset);
}

// Goes through the manager by tag instead of through the panel. The switch and the mixes carry
// "tone", so here they do return to their defaults, unlike in the panel's own reset.
TEST_F (AmpPanelFixture, ToneTabResetReachesTheMixesTheEnableAndTheCurveThroughItsBox)
{
    set ("ampEnabled", 1.0f);
    moveEverything();
    processor.randomizationManager.resetGroups ({ "tone" });
    zu::test::pumpMessages();

    EXPECT_FLOAT_EQ (value ("ampEnabled"), 0.0f);
    EXPECT_FLOAT_EQ (value ("ampSatMix"), 1.0f);
    EXPECT_FLOAT_EQ (value ("ampWsMix"), 0.0f);
    EXPECT_FLOAT_EQ (value ("ampMidSaturation"), 0.0f);
    EXPECT_EQ (amplifier.waveshaperCurve.presetIndex, 1);
    // The box's ids are one above the preset index, so preset 1 shows as id 2. Checking both
    // proves that the box and the curve agree.
    EXPECT_EQ (panel.curveEditor->presetCombo.getSelectedId(), 2);
}

// Follows one strip reset through the fade: fading out, silent and waiting, action done, idle
// again. A randomize clicked on the way must leave no trace.
TEST_F (AmpPanelFixture, StripResetRunsWhileTheOutputIsSilentAndASecondClickIsDropped)
{
    set ("ampEnabled", 1.0f);
    driver.process (512, zu::test::constant);
    moveEverything();

    panel.getStrip()->reset();
    EXPECT_EQ (amplifier.transitionFade.getState(), TransitionFade::fadingOut);
    EXPECT_FLOAT_EQ (value ("ampMidSaturation"), 40.0f) << "nothing changes before the output is silent";

    // Arrives while the fade is already under way. It must be dropped rather than queued, which
    // the last two checks confirm.
    panel.getStrip()->randomize (1.0f);
    processUntil (TransitionFade::waitingForAction);
    ASSERT_EQ (amplifier.transitionFade.getState(), TransitionFade::waitingForAction);
    EXPECT_EQ (amplifier.transitionFade.getGain(), 0.0f);
    // The output is silent by now, but the action needs the message thread and no message has been
    // pumped yet, so the old value still stands.
    EXPECT_FLOAT_EQ (value ("ampMidSaturation"), 40.0f);

    zu::test::pumpMessages();
    EXPECT_FLOAT_EQ (value ("ampMidSaturation"), 0.0f);
    EXPECT_FLOAT_EQ (value ("ampLowMidSplit"), 333.0f);
    EXPECT_FLOAT_EQ (value ("ampSatMix"), 1.0f);
    EXPECT_FLOAT_EQ (value ("ampWsMix"), 0.0f);
    EXPECT_FLOAT_EQ (value ("ampEnabled"), 1.0f) << "the panel's strip never reaches the enable switch";
    EXPECT_EQ (amplifier.waveshaperCurve.presetIndex, 1);
    EXPECT_EQ (panel.curveEditor->presetCombo.getSelectedId(), 2);

    processUntil (TransitionFade::idle);
    EXPECT_EQ (amplifier.transitionFade.getState(), TransitionFade::idle);
    // Gives a wrongly queued randomize its chance to run; without this pump the checks below could
    // pass too early.
    zu::test::pumpMessages();
    EXPECT_FLOAT_EQ (value ("ampMidSaturation"), 0.0f) << "the randomize clicked during the fade never ran";
    EXPECT_FLOAT_EQ (value ("ampLowMidSplit"), 333.0f);
}

// The fade moves forward only while the amplifier processes audio. With it off, ten blocks and a
// pump leave the action pending, and switching it on lets the same click finish.
TEST_F (AmpPanelFixture, StripActionWaitsWhileTheAmplifierIsOff)
{
    set ("ampEnabled", 0.0f);
    set ("ampMidSaturation", 40.0f);
    panel.getStrip()->reset();
    for (int i = 0; i < 10; ++i)
        driver.process (512, zu::test::constant);
    zu::test::pumpMessages();
    EXPECT_EQ (amplifier.transitionFade.getState(), TransitionFade::fadingOut);
    EXPECT_FLOAT_EQ (value ("ampMidSaturation"), 40.0f);

    set ("ampEnabled", 1.0f);
    // No second click is made here, so the reset to 0 comes from the one made while the amplifier
    // was off.
    runWholeFade();
    EXPECT_FLOAT_EQ (value ("ampMidSaturation"), 0.0f);
    EXPECT_EQ (amplifier.transitionFade.getState(), TransitionFade::idle);
}

// Runs the strip's randomize twice on a drawn curve, first with the preset locked and then with it
// free.
TEST_F (AmpPanelFixture, StripRandomizeLeavesALockedCurveAloneAndLoadsTheChosenPresetOtherwise)
{
    set ("ampEnabled", 1.0f);
    driver.process (512, zu::test::constant);
    amplifier.waveshaperCurve.drawLine (-1.0f, 0.2f, 1.0f, 0.2f);
    panel.curveEditor->afterEdit();
    const auto drawn = amplifier.waveshaperCurve.table;

    // A false entry under this key locks the preset box, and the curve with it.
    processor.randomizableStates["wsPreset"] = false;
    panel.getStrip()->randomize (1.0f);
    runWholeFade();
    // The pump inside the fade runs the action; this one delivers whatever that action posted in
    // turn, before the table is compared.
    zu::test::pumpMessages();
    EXPECT_EQ (amplifier.waveshaperCurve.table, drawn);
    EXPECT_EQ (amplifier.waveshaperCurve.presetIndex, zu::dsp::WaveshaperCurve::customPreset);

    processor.randomizableStates["wsPreset"] = true;
    panel.getStrip()->randomize (1.0f);
    runWholeFade();
    zu::test::pumpMessages();
    const auto& combo = panel.curveEditor->presetCombo;
    // The random choice is unknown, so the check is that curve and box agree: the box's id less
    // one must be the loaded preset.
    EXPECT_EQ (amplifier.waveshaperCurve.presetIndex, combo.getSelectedId() - 1) << "the last selection is the one loaded";
}

// With no amplifier there is no fade to wait for, so the strip has to call its action directly. No
// blocks are processed and no messages are pumped here.
TEST_F (AmpPanelFixture, WithoutASaturatorTheStripActsAtOnce)
{
    MultibandSaturatorComponent unbound (&lookAndFeel);
    unbound.setup (nullptr, &processor.parameters);
    unbound.setRandomizationContext (&processor.randomizableStates, &processor.randomizationManager);
    bool ran = false;
    // Swaps in a flag for the panel's own reset action, so the test sees whether and when the
    // strip calls it.
    unbound.getStrip()->setOnReset ([&]
                                    { ran = true; });
    unbound.getStrip()->reset();
    EXPECT_TRUE (ran);
    EXPECT_EQ (amplifier.transitionFade.getState(), TransitionFade::idle);
}

// Compares one pixel of the curve editor's plot with the amplifier off, its default, and then on.
TEST_F (AmpPanelFixture, PaintsWithTheDisabledOverlayWhileOff)
{
    // The default theme's overlay shares the graph's background colour; a dark one shows.
    lookAndFeel.disabledOverlayColour = juce::Colours::black;
    // Starts fully transparent, so a nonzero alpha at the sampled pixel proves that something was
    // painted there.
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
    }
    // The curve editor's plot lies at (1075 + 2, 40 + 2); the overlay darkens it.
    const auto plotPixel = image.getPixelAt (1075 + 10, 40 + 70);
    EXPECT_GT (plotPixel.getAlpha(), 0);
    EXPECT_NE (plotPixel, lookAndFeel.graphBackgroundColour) << "the overlay covers the controls";

    set ("ampEnabled", 1.0f);
    // A fresh image, so nothing from the first paint can show through.
    juce::Image on (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    {
        juce::Graphics g (on);
        panel.paintEntireComponent (g, true);
    }
    // The sampled point (1085, 110) has to be plain background, clear of the curve and of any grid
    // line, for this exact match to hold.
    EXPECT_EQ (on.getPixelAt (1075 + 10, 40 + 70), lookAndFeel.graphBackgroundColour);
}
