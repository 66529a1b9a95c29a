/*
 * Drives the cabinet panel and its pop-up advanced panel against a real processor, checking
 * layout, parameter binding, randomizing, resetting and the disabled look. The fixture wires one
 * panel to the processor's cabinet, and the tests then change parameters through the driver or the
 * controls and read the results back from the parameter store. Actions of the main strip only take
 * effect inside an audio fade, so those tests must process blocks and pump messages before they
 * read values. Resets and draws made through the randomization manager or the advanced strip are
 * read back at once.
 */
#include <gtest/gtest.h>

#include "gui/panels/tone/CabSimulator2AdvancedPanel.h"
#include "gui/panels/tone/CabSimulator2Component.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PanelWiring.h"
#include "tests/support/ProcessorDriver.h"

using zu::dsp::TransitionFade;
using zu::gui::CabSimulator2AdvancedPanel;
using zu::gui::CabSimulator2Component;
using R = juce::Rectangle<int>;

namespace
{
// The press position equals the current position and the drag flag is false, so the component sees
// a plain right click and not a drag. The event keeps a pointer to the component, which must
// outlive it.
juce::MouseEvent rightClickOn (juce::Component& c)
{
    const juce::Point<float> p (10.0f, 10.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::rightButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
}

// Each test gets a new processor and panel, so parameter values, locks and custom targets do not
// carry over from one test to the next. The references below all point into the driver.
struct CabPanelFixture : ::testing::Test
{
    // The panel is parented first, then bound to the cabinet and the parameters, then wired, and
    // only then given bounds. The editor is much larger than the panel because the advanced panel
    // opens as a child of the editor, beside the main one.
    CabPanelFixture()
    {
        editor.setSize (1400, 930);
        editor.addAndMakeVisible (panel);
        panel.setup (&cabinet, &processor.parameters);
        zu::test::wireAsItsOwnerDoes (panel, processor);
        panel.setBounds (panel.getPreferredBounds().withPosition (20, 455));
    }

    // The lookup yields null for an unknown id and the result is dereferenced, so pass only ids
    // that the processor has registered.
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.parameters.getParameter (id); }
    float normalised (const juce::String& id) { return parameter (id).getValue(); }
    // Goes from normalised to plain and back, which rounds x to the nearest value the parameter
    // can hold. Expected bounds have to pass through this before they are compared with a stored
    // value.
    float snapped (const juce::String& id, float x) { return parameter (id).convertTo0to1 (parameter (id).convertFrom0to1 (x)); }
    float value (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }
    void set (const juce::String& id, float plain) { driver.set (id, plain); }
    const juce::StringArray& advancedIds() const { return CabSimulator2AdvancedPanel::getParameterIds(); }

    // Each advanced parameter at normalised 0.2 or 0.8, away from its default.
    std::vector<float> moveAdvanced()
    {
        std::vector<float> before;
        for (int i = 0; i < advancedIds().size(); ++i)
        {
            parameter (advancedIds()[i]).setValueNotifyingHost (i % 2 == 0 ? 0.2f : 0.8f);
            // The value is read back rather than assumed to be 0.2 or 0.8, because the parameter
            // may have rounded it to a step. Entries follow the order of advancedIds(), so an
            // index found there also fits this vector.
            before.push_back (normalised (advancedIds()[i]));
        }
        return before;
    }

    // Walks a fade through both halves: blocks until it waits for its action, one message pump so
    // that the action can run, then blocks until it is idle. Each loop stops after 20 blocks of
    // 256 samples, so a stuck fade makes the caller's checks fail instead of hanging the run.
    void runWholeFade()
    {
        for (int i = 0; i < 20 && cabinet.transitionFade.getState() != TransitionFade::waitingForAction; ++i)
            driver.process (256, zu::test::constant);
        zu::test::pumpMessages();
        for (int i = 0; i < 20 && ! cabinet.transitionFade.isIdle(); ++i)
            driver.process (256, zu::test::constant);
    }

    // A click on the gear toggles the panel, so it is sent only while the panel is closed;
    // otherwise this helper would close it. The cast gives null when the host holds no panel of
    // this type, which is why callers assert on the result.
    CabSimulator2AdvancedPanel* openAdvancedPanel()
    {
        if (! panel.advancedPanelHost->isShowing())
            panel.advancedSettingsClicked();
        return dynamic_cast<CabSimulator2AdvancedPanel*> (panel.advancedPanelHost->getPanel());
    }

    // Members are destroyed in reverse order, so the panel goes first, then the editor and the
    // look and feel it uses, and the driver that owns the processor last. Keep the driver at the
    // top, since the two references below bind to it.
    zu::test::ProcessorDriver driver;
    ZuEffectAudioProcessor& processor = driver.processor;
    zu::dsp::CabSimulator2& cabinet = processor.effectChain.cabinet;
    zuCustomLookAndFeel lookAndFeel;
    juce::Component editor;
    CabSimulator2Component panel { &lookAndFeel };
};
} // namespace

TEST_F (CabPanelFixture, ControlsFollowTheLayoutNumbersAtScalesOneAndTwo)
{
    // Both scales are written out because the layout does not simply double: the width goes from
    // 515 to 1035 and the second knob's x from 72 to 145.
    const struct
    {
        float scale;
        R preferred, enable;
        int stripX, knobY, knob;
        int knobX[5];
        R hpSlope, lpSlope, gear, inputMeter;
    } rows[] {
        { 1.0f, { 0, 0, 515, 105 }, { 9, 4, 22, 22 }, 35, 35, 60, { 10, 72, 209, 271, 408 }, { 134, 53, 70, 24 }, { 333, 53, 70, 24 }, { 480, 75, 20, 20 }, { 5, 40, 3, 55 } },
        { 2.0f, { 0, 0, 1035, 210 }, { 18, 8, 44, 44 }, 70, 70, 120, { 20, 145, 420, 545, 820 }, { 270, 106, 140, 48 }, { 670, 106, 140, 48 }, { 965, 150, 40, 40 }, { 10, 80, 6, 110 } },
    };
    for (const auto& row : rows)
    {
        lookAndFeel.uiScale = row.scale;
        const auto s = row.scale;
        ASSERT_EQ (panel.getPreferredBounds(), row.preferred) << s;
        panel.setBounds (row.preferred.withPosition (20, 455));
        // Called directly because setBounds skips resized() when the size has not changed, and a
        // new uiScale alone does not lay anything out.
        panel.resized();

        EXPECT_EQ (panel.enableButton.getBounds(), row.enable) << s;
        EXPECT_EQ (panel.getStrip()->getBounds(), R (row.stripX, row.enable.getY(), panel.getStrip()->getRequiredWidth(), row.enable.getHeight())) << s;
        EXPECT_EQ (panel.hpFreqKnob.getBounds(), R (row.knobX[0], row.knobY, row.knob, row.knob)) << s;
        EXPECT_EQ (panel.hpQKnob.getBounds(), R (row.knobX[1], row.knobY, row.knob, row.knob)) << s;
        EXPECT_EQ (panel.hpSlopeCombo.getBounds(), row.hpSlope) << s;
        EXPECT_EQ (panel.lpFreqKnob.getBounds(), R (row.knobX[2], row.knobY, row.knob, row.knob)) << s;
        EXPECT_EQ (panel.lpQKnob.getBounds(), R (row.knobX[3], row.knobY, row.knob, row.knob)) << s;
        EXPECT_EQ (panel.lpSlopeCombo.getBounds(), row.lpSlope) << s;
        EXPECT_EQ (panel.volumeKnob.getBounds(), R (row.knobX[4], row.knobY, row.knob, row.knob)) << s;
        EXPECT_EQ (panel.gearButton->getBounds(), row.gear) << s;
        EXPECT_EQ (panel.inputMeter.getBounds(), row.inputMeter) << s;
        // The output meter mirrors the input meter: at scale 1 its x is 515 - 5 - 3 = 507, and at
        // scale 2 it is 1035 - 10 - 6 = 1019.
        EXPECT_EQ (panel.outputMeter.getBounds(), row.inputMeter.withX (row.preferred.getWidth() - row.inputMeter.getX() - row.inputMeter.getWidth())) << s;
    }
}

// The gear keeps clear of the knobs and combos, and stays inside the panel, at every scale the
// editor offers (an unscaled gear column let it cover the Volume knob above scale 1).
TEST_F (CabPanelFixture, GearStaysClearOfTheControlsAtEveryScale)
{
    for (const auto s : { 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f })
    {
        lookAndFeel.uiScale = s;
        panel.setBounds (panel.getPreferredBounds().withPosition (20, 455));
        panel.resized();
        const auto gear = panel.gearButton->getBounds();
        EXPECT_TRUE (panel.getLocalBounds().contains (gear)) << s;
        // The casts give the list one element type, since the controls belong to different
        // classes. At scale 1 the Volume knob ends at 408 + 60 = 468 and the gear starts at 480,
        // which leaves 12 pixels between them.
        for (juce::Component* control : { (juce::Component*) &panel.hpFreqKnob, (juce::Component*) &panel.hpQKnob, (juce::Component*) &panel.hpSlopeCombo, (juce::Component*) &panel.lpFreqKnob, (juce::Component*) &panel.lpQKnob, (juce::Component*) &panel.lpSlopeCombo, (juce::Component*) &panel.volumeKnob, (juce::Component*) &panel.outputMeter })
            EXPECT_FALSE (gear.intersects (control->getBounds())) << s << " " << control->getBounds().toString();
    }
}

TEST_F (CabPanelFixture, BindsTheControlsWithToneTagsAndEnableOnlyGlobal)
{
    EXPECT_EQ (panel.getRandomizationGroups(), juce::StringArray ({ "global", "cabsim2", "tone" }));
    EXPECT_EQ (panel.getStrip()->getRandomizationGroups(), juce::StringArray ({ "cabsim2" }));
    EXPECT_EQ (panel.enableButton.groupTags, juce::StringArray ({ "global" }));
    EXPECT_EQ (panel.hpFreqKnob.groupTags, juce::StringArray ({ "global", "cabsim2", "effects", "tone" }));
    EXPECT_EQ (panel.lpSlopeCombo.groupTags, juce::StringArray ({ "global", "cabsim2", "effects", "tone" }));
    EXPECT_EQ (panel.hpSlopeCombo.defaultItemId, 2) << "24dB";
    EXPECT_EQ (panel.lpSlopeCombo.defaultItemId, 3) << "48dB";
    EXPECT_EQ (panel.hpSlopeCombo.getSelectedId(), 2);
    EXPECT_EQ (panel.volumeKnob.getTextBoxWidth(), 50);
    EXPECT_EQ (panel.volumeKnob.getTextValueSuffix(), " dB");
    EXPECT_NE (panel.getCustomTargetId(), 0);

    // Item ids start at 1 while the parameter counts from 0, so id 4 is stored as 3. The default
    // id 3 above likewise belongs to the stored value 2.
    panel.lpSlopeCombo.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (juce::roundToInt (value ("cabLPCascade")), 3);
}

TEST_F (CabPanelFixture, StripRandomizeBlendsEveryUnlockedAdvancedParameterWithThePanelClosed)
{
    set ("cabEnabled", 1.0f);
    driver.process (512, zu::test::constant);
    const auto before = moveAdvanced();
    // False in this map means locked, so the loop below expects this parameter to keep exactly the
    // value that moveAdvanced() stored.
    processor.randomizableStates["cabPeak4Gain"] = false;

    panel.getStrip()->randomize (0.5f);
    EXPECT_EQ (normalised ("cabPeak4Freq"), before[static_cast<size_t> (advancedIds().indexOf ("cabPeak4Freq"))]) << "nothing before the output is silent";
    runWholeFade();

    int moved = 0;
    for (int i = 0; i < advancedIds().size(); ++i)
    {
        const auto& id = advancedIds()[i];
        const auto now = normalised (id);
        const auto old = before[static_cast<size_t> (i)];
        if (id == "cabPeak4Gain")
        {
            EXPECT_EQ (now, old) << "locked";
            continue;
        }
        // Halfway between the old value and a uniform draw, as the parameter's steps store it
        // (at the skewed low end a whole step spans much of the normalised range).
        EXPECT_GE (now, snapped (id, 0.5f * old) - 1.0e-6f) << id;
        EXPECT_LE (now, snapped (id, 0.5f * old + 0.5f) + 1.0e-6f) << id;
        moved += std::abs (now - old) > 0.005f ? 1 : 0;
    }
    // There are 11 columns of 3 parameters, and one is locked, so 32 can move. A draw within about
    // 0.01 of the old value moves it by less than the threshold, hence a limit below 32.
    EXPECT_GT (moved, 25);
    EXPECT_FLOAT_EQ (value ("cabEnabled"), 1.0f);
}

TEST_F (CabPanelFixture, LockingAKnobInTheAdvancedPanelKeepsItsParameterOutOnceClosed)
{
    auto* advanced = openAdvancedPanel();
    ASSERT_NE (advanced, nullptr);
    // Column 5 is P5 and row 2 is Q. The id is asserted before the click, so a changed knob order
    // stops the test instead of locking another parameter.
    auto& knob = advanced->getKnob (5, 2);
    ASSERT_EQ (knob.parameterID, "cabPeak5Q");
    knob.mouseDown (rightClickOn (knob));
    knob.mouseUp (rightClickOn (knob));
    EXPECT_FALSE (processor.randomizableStates.at ("cabPeak5Q"));

    // The second click closes the panel, so from here on the lock has to come from the processor's
    // map and not from a visible knob.
    panel.advancedSettingsClicked();
    ASSERT_FALSE (panel.advancedPanelHost->isShowing());
    const auto before = moveAdvanced();
    processor.randomizationManager.randomizeGroups ({ "cabsim2" }, 1.0f);
    EXPECT_EQ (normalised ("cabPeak5Q"), before[static_cast<size_t> (advancedIds().indexOf ("cabPeak5Q"))]);
    // Without this check the test would also pass if the group had not been randomized at all.
    EXPECT_NE (normalised ("cabPeak5Freq"), before[static_cast<size_t> (advancedIds().indexOf ("cabPeak5Freq"))]);
}

TEST_F (CabPanelFixture, GlobalResetLeavesTheVoicingWhileTheStripAndToneResetsRestoreIt)
{
    set ("cabEnabled", 1.0f);
    set ("cabHPFreq", 150.0f);
    set ("cabLPCascade", 0.0f);
    moveAdvanced();
    // Taken after moveAdvanced(), so it is a moved value. Finding it unchanged after the panel
    // reset shows that this reset does not touch the advanced parameters.
    const auto peak = value ("cabPeak2Gain");

    // The editor's global reset reaches the cabinet only through this call.
    panel.resetParametersToDefaults();
    EXPECT_FLOAT_EQ (value ("cabHPFreq"), 60.0f);
    EXPECT_EQ (juce::roundToInt (value ("cabLPCascade")), 2);
    EXPECT_FLOAT_EQ (value ("cabEnabled"), 0.0f);
    EXPECT_FLOAT_EQ (value ("cabPeak2Gain"), peak);

    // The strip's reset, inside the fade, reaches the 33 through the custom target but not enable.
    set ("cabEnabled", 1.0f);
    driver.process (512, zu::test::constant);
    panel.getStrip()->reset();
    runWholeFade();
    for (const auto& id : advancedIds())
        EXPECT_NEAR (normalised (id), parameter (id).getDefaultValue(), 1.0e-5f) << id;
    EXPECT_FLOAT_EQ (value ("cabEnabled"), 1.0f);

    // The Tone tab's reset likewise, and it leaves enable alone too.
    moveAdvanced();
    processor.randomizationManager.resetGroups ({ "tone" });
    // The default of this gain is -2 dB. No fade is run first, because a reset made directly on
    // the manager shows up in the parameters at once.
    EXPECT_FLOAT_EQ (value ("cabPeak2Gain"), -2.0f);
    EXPECT_FLOAT_EQ (value ("cabEnabled"), 1.0f);
    processor.randomizationManager.randomizeGroups ({ "tone" }, 1.0f);
    EXPECT_FLOAT_EQ (value ("cabEnabled"), 1.0f);
}

TEST_F (CabPanelFixture, TheCustomTargetLeavesWithThePanel)
{
    // The fixture's own panel may already have a target, so the test compares with this starting
    // count and not with fixed numbers. The inner scope destroys the second panel before the last
    // count is taken.
    const auto targets = processor.randomizationManager.getCounts().customTargets;
    {
        CabSimulator2Component other (&lookAndFeel);
        other.setup (&cabinet, &processor.parameters);
        other.setRandomizationContext (&processor.randomizableStates, &processor.randomizationManager);
        other.setRandomizationContext (&processor.randomizableStates, &processor.randomizationManager);
        EXPECT_EQ (processor.randomizationManager.getCounts().customTargets, targets + 1) << "a second context replaces the target";
    }
    EXPECT_EQ (processor.randomizationManager.getCounts().customTargets, targets);
}

TEST_F (CabPanelFixture, AdvancedPanelIs720By247WithElevenLabelledColumnsAndFollowsTheScale)
{
    EXPECT_EQ (panel.advancedPanelHost->isShowing(), false);
    auto* advanced = openAdvancedPanel();
    ASSERT_NE (advanced, nullptr);
    EXPECT_EQ (advanced->getWidth(), 720);
    EXPECT_EQ (advanced->getHeight(), 247);
    EXPECT_EQ (advanced->getParentComponent(), &editor);
    EXPECT_EQ (advanced->getBottom(), panel.getBottom()) << "opens to the right, bottoms aligned";

    const juce::StringArray labels { "LS", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "HS" };
    for (int c = 0; c < CabSimulator2AdvancedPanel::numColumns; ++c)
    {
        EXPECT_EQ (CabSimulator2AdvancedPanel::getColumnLabel (c), labels[c]);
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ (advanced->getKnob (c, r).getBounds(), R (c * 65 + 5, 52 + r * 65, 60, 60)) << c << "," << r;
    }
    EXPECT_EQ (advanced->randomizationStrip.getBounds(), R (5, 5, advanced->randomizationStrip.getRequiredWidth(), 22));

    const struct
    {
        int index;
        const char *id, *name, *suffix, *tooltip;
    } knobs[] {
        { 0, "cabLowShelfFreq", "LS Freq", " Hz", "Low shelf frequency - bass shaping" },
        { 4, "cabPeak1Gain", "P1 Gain", " dB", "Peak 1 gain - boost/cut" },
        { 29, "cabPeak9Q", "P9 Q", "", "Peak 9 Q - bandwidth" },
        { 31, "cabHighShelfGain", "HS Gain", " dB", "High shelf gain - brightness boost/cut" },
    };
    for (const auto& k : knobs)
    {
        // The flat index is column * 3 + row, with rows in the order frequency, gain, Q. Index 29
        // is 9 * 3 + 2, the Q of P9, and 31 is 10 * 3 + 1, the gain of HS.
        auto& knob = advanced->getKnob (k.index);
        EXPECT_EQ (knob.parameterID, k.id);
        EXPECT_EQ (knob.getName(), k.name);
        EXPECT_EQ (knob.getTextValueSuffix(), k.suffix);
        EXPECT_EQ (knob.getTooltip(), k.tooltip);
        EXPECT_EQ (knob.getTextBoxWidth(), 80);
        EXPECT_EQ (knob.groupTags, juce::StringArray ({ "global", "cabsim2-advanced", "cabsim2", "tone" }));
    }
    EXPECT_EQ (advanced->parameterRandomizableStates, &processor.parameterRandomizableStates);

    lookAndFeel.uiScale = 2.0f;
    panel.setBounds (panel.getPreferredBounds().withPosition (40, 910));
    // Twelve gaps and eleven knobs give 1440, where scale 1 gives 60 + 660 = 720. In the height
    // the 25 pixel label row stays unscaled, so the result is 469 and not twice 247.
    EXPECT_EQ (advanced->getWidth(), 12 * 10 + 11 * 120);
    EXPECT_EQ (advanced->getHeight(), 4 * 10 + 44 + 3 * 120 + 25);
    EXPECT_EQ (advanced->getKnob (10, 2).getBounds(), R (10 * 130 + 10, 10 + 44 + 25 + 2 * 130, 120, 120));
}

TEST_F (CabPanelFixture, AdvancedStripResetSetsAllThirtyThreeAtOnceWithoutAFade)
{
    auto* advanced = openAdvancedPanel();
    ASSERT_NE (advanced, nullptr);
    moveAdvanced();
    advanced->randomizationStrip.reset();
    // No block has been processed since the reset, so the values checked next were written
    // directly by the call and not by a fade action.
    EXPECT_TRUE (cabinet.transitionFade.isIdle());
    for (const auto& id : advancedIds())
        EXPECT_NEAR (normalised (id), parameter (id).getDefaultValue(), 1.0e-5f) << id;

    // The knobs write the parameters.
    advanced->getKnob (1).setValue (-6.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value ("cabLowShelfGain"), -6.0f);
}

TEST_F (CabPanelFixture, AdvancedPanelShowsThePlainDisabledOverlayWhileTheCabinetIsOff)
{
    set ("cabEnabled", 0.0f);
    auto* advanced = openAdvancedPanel();
    ASSERT_NE (advanced, nullptr);
    EXPECT_TRUE (advanced->isShowingDisabledOverlay());
    set ("cabEnabled", 1.0f);
    EXPECT_FALSE (advanced->isShowingDisabledOverlay());
    set ("cabEnabled", 0.0f);
    EXPECT_TRUE (advanced->isShowingDisabledOverlay());

    int calls = 0;
    // Closes the panel so that the callback is set while none is open. The panel opened next then
    // has to receive it from the main panel.
    panel.advancedSettingsClicked();
    panel.setHostParameterMenuCallback ([&] (const juce::String&, juce::Point<int>)
                                        { ++calls; });
    advanced = openAdvancedPanel();
    ASSERT_NE (advanced, nullptr);
    ASSERT_TRUE (advanced->getKnob (7).getHostParameterMenuCallback());
    advanced->getKnob (7).getHostParameterMenuCallback() ("cabPeak2Gain", {});
    EXPECT_EQ (calls, 1);
}

TEST_F (CabPanelFixture, GearDoesNothingBeforeSetup)
{
    CabSimulator2Component unbound (&lookAndFeel);
    // The component is given a parent so that the missing setup, and not a missing parent, is what
    // keeps the panel closed.
    editor.addAndMakeVisible (unbound);
    unbound.advancedSettingsClicked();
    EXPECT_FALSE (unbound.advancedPanelHost->isShowing());
    EXPECT_EQ (unbound.gearButton->getTooltip(), "Advanced EQ settings (Low Shelf, Peaks, High Shelf)");
}

TEST_F (CabPanelFixture, PaintsWithTheDisabledOverlayWhileOff)
{
    // An opaque black overlay without dither turns every covered pixel exactly black, so a single
    // sample can tell the two states apart. The first paint relies on the cabinet being off by
    // default.
    lookAndFeel.disabledOverlayDither = false;
    lookAndFeel.disabledOverlayColour = juce::Colours::black;
    lookAndFeel.disabledOverlayAlpha = 1.0f;
    auto paint = [this]
    {
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
        return image;
    };

    // The middle of the volume knob: covered while the cabinet is off, drawn once it is on.
    const juce::Point<int> knob (408 + 30, 35 + 20);
    EXPECT_EQ (paint().getPixelAt (knob.x, knob.y), juce::Colours::black);
    set ("cabEnabled", 1.0f);
    EXPECT_NE (paint().getPixelAt (knob.x, knob.y), juce::Colours::black);
}
