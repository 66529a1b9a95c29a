/*
 * Exercises the frame that effect panels are built on, through two small panels defined here: one
 * with a strip and an ID prefix given at set-up, the other with fixed IDs, no strip and a gear
 * that opens an advanced panel. Both run against a real processor, so a moved control ends up in
 * the parameter store and a meter tick reads the effect's peaks. A panel is constructed, then set
 * up with its effect and store, then given its randomization context. Some tests stop between
 * these steps to pin down what the panel does before the next one.
 */
#include <gtest/gtest.h>

#include "core/ParameterIds.h"
#include "core/SettingsManager.h"
#include "core/ZuEffectAudioProcessor.h"
#include "gui/panels/EffectPanelFrame.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "tests/support/PanelWiring.h"

namespace
{
// A compressor-shaped panel: two knobs on the frame, as the family's panels build them.
struct TestPanel : zu::gui::EffectPanelFrame
{
    // The sliders are added in the initializer list because the reference members have to be bound
    // there. finishConstruction() waits for the body, when both sliders exist.
    explicit TestPanel (zuCustomLookAndFeel* lf)
        : EffectPanelFrame (lf, { "compressor", "compressor", true }), threshold (addSlider ("Threshold")), ratio (addSlider ("Ratio"))
    {
        finishConstruction();
    }

    // The prefix is joined to the names given to addSlider: "comp" and "Threshold" make the
    // parameter ID "compThreshold".
    void setup (zu::dsp::EffectContract* effectObject, juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix)
    {
        setupFrame (effectObject, store, idPrefix);
    }

    zuRandomizableSlider& threshold;
    zuRandomizableSlider& ratio;
};

struct PanelFixture : ::testing::Test
{
    // The processor and the look-and-feel are declared before the panel that points at them, so
    // they are destroyed after it. The effect is a reference into the processor, not a copy.
    ZuEffectAudioProcessor processor;
    zuCustomLookAndFeel lookAndFeel;
    TestPanel panel { &lookAndFeel };
    zu::dsp::EffectContract& effect = processor.effectChain.compressor;

    // Kept out of the constructor so that a test can act on the panel before set-up, or set it up
    // without a randomization context.
    void setUpPanel()
    {
        panel.setup (&effect, &processor.parameters, "comp");
        zu::test::wireAsItsOwnerDoes (panel, processor);
        panel.setSize (240, 140);
    }

    float value (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
};
} // namespace

TEST_F (PanelFixture, CommonElementsFollowTheLayoutNumbersAtEachScale)
{
    setUpPanel();
    // The panel stays 240 by 140 at both scales; only the elements scale, each term cut to whole
    // pixels. At 1.5 the margin of 5 becomes 7 and the meter's width of 3 becomes 4, so the output
    // meter starts at 240 - 7 - 4 = 229.
    const struct
    {
        float scale;
        juce::Rectangle<int> toggle, inputMeter, outputMeter;
        int stripX;
    } rows[] {
        { 1.0f, { 9, 4, 22, 22 }, { 5, 40, 3, 60 }, { 232, 40, 3, 60 }, 35 },
        { 1.5f, { 13, 6, 33, 33 }, { 7, 60, 4, 90 }, { 229, 60, 4, 90 }, 52 },
    };
    for (const auto& row : rows)
    {
        lookAndFeel.uiScale = row.scale;
        // Called by hand, because a new uiScale leaves the panel's size as it was and JUCE calls
        // resized() only when the size changes.
        panel.resized();
        EXPECT_EQ (panel.groupFrame.getBounds(), panel.getLocalBounds());
        EXPECT_EQ (panel.enableButton.getBounds(), row.toggle) << row.scale;
        EXPECT_EQ (panel.inputMeter.getBounds(), row.inputMeter) << row.scale;
        EXPECT_EQ (panel.outputMeter.getBounds(), row.outputMeter) << row.scale;
        ASSERT_NE (panel.getStrip(), nullptr);
        // The strip takes its top and height from the toggle and its width from its own contents,
        // so the table needs only its x.
        EXPECT_EQ (panel.getStrip()->getBounds(), juce::Rectangle<int> (row.stripX, row.toggle.getY(), panel.getStrip()->getRequiredWidth(), row.toggle.getWidth()));
        // This panel asks for no gear, so the gear's place is read straight from the layout. At
        // 1.5 it is a square of 30 at 240 - 45 = 195 and 140 - 45 = 95.
        const auto gear = zu::gui::EffectPanelLayout::compute (&lookAndFeel, 240, 140, 0, 0).gear;
        EXPECT_EQ (gear, juce::Rectangle<int> (240 - static_cast<int> (30 * row.scale), 140 - static_cast<int> (30 * row.scale), static_cast<int> (20 * row.scale), static_cast<int> (20 * row.scale)));
    }
}

TEST_F (PanelFixture, ResetSetsEveryBoundControlToItsParameterDefault)
{
    setUpPanel();
    panel.threshold.setValue (-40.0, juce::sendNotificationSync);
    panel.ratio.setValue (15.0, juce::sendNotificationSync);
    panel.enableButton.setToggleState (true, juce::sendNotificationSync);
    // Shows that the knob really moved the parameter; without this, a knob that wrote nothing
    // would pass the checks after the reset.
    ASSERT_FLOAT_EQ (value ("compThreshold"), -40.0f);

    panel.resetParametersToDefaults();
    EXPECT_FLOAT_EQ (value ("compThreshold"), -12.0f);
    EXPECT_FLOAT_EQ (value ("compRatio"), 4.0f);
    // Compared with the parameter's own default, so this holds whether the effect starts on or
    // off.
    EXPECT_EQ (panel.enableButton.getToggleState(), processor.parameters.getParameter ("compEnabled")->getDefaultValue() > 0.5f);
    EXPECT_EQ (panel.getRandomizationGroups(), juce::StringArray ({ "global", "comp" }));
    EXPECT_EQ (panel.threshold.groupTags, juce::StringArray ({ "global", "comp" }));
    EXPECT_DOUBLE_EQ (panel.threshold.defaultValue, -12.0);
}

TEST_F (PanelFixture, StripActionsRestartTheCrossfadeBeforeTheyRun)
{
    setUpPanel();
    auto* strip = panel.getStrip();
    ASSERT_NE (strip, nullptr);
    EXPECT_EQ (strip->getRandomizationGroups(), juce::StringArray ({ "comp" }));

    bool flagSeenByAction = false;
    // The action notes the flag as it finds it. A restart requested only after the action had run
    // would leave this false.
    strip->setOnReset ([&]
                       { flagSeenByAction = effect.enableCrossfade.restartRequested.load(); });
    effect.enableCrossfade.restartRequested = false;
    strip->reset();
    EXPECT_TRUE (flagSeenByAction);

    // The reset has just raised the flag, so it is cleared again; otherwise the check after
    // randomize would pass whatever randomize did. Here only the flag's final state is read, not
    // the order.
    effect.enableCrossfade.restartRequested = false;
    panel.threshold.setValue (-40.0, juce::sendNotificationSync);
    strip->randomize (1.0f);
    EXPECT_TRUE (effect.enableCrossfade.restartRequested.load());
}

TEST_F (PanelFixture, MeterTimerFollowsTheDisplayFlag)
{
    auto& settings = zu::SettingsManager::getInstance();
    // The setting is shared by the whole process, so it is put back at the end. Keep the checks in
    // between as EXPECT: a failing ASSERT would return early and leave the changed value to later
    // tests.
    const bool before = settings.getDisplaySignalLevels();

    // Before set-up the timer touches nothing.
    settings.storeDisplaySignalLevels (false);
    panel.timerCallback();
    EXPECT_TRUE (panel.inputMeter.isVisible());

    setUpPanel();
    panel.timerCallback();
    EXPECT_FALSE (panel.inputMeter.isVisible());
    EXPECT_FALSE (panel.outputMeter.isVisible());
    EXPECT_FALSE (effect.meteringEnabled.load());

    settings.storeDisplaySignalLevels (true);
    // The peaks are set before the tick that reads them. A peak of 1 is 20 * log10 (1) = 0 dB, and
    // a peak of 0 has to read below -50.
    effect.inputPeak = 1.0f;
    effect.outputPeak = 0.0f;
    panel.timerCallback();
    EXPECT_TRUE (panel.inputMeter.isVisible());
    EXPECT_TRUE (effect.meteringEnabled.load());
    EXPECT_NEAR (panel.inputMeter.getLevel(), 0.0f, 1.0e-4f);
    EXPECT_LT (panel.outputMeter.getLevel(), -50.0f);

    settings.storeDisplaySignalLevels (before);
}

TEST_F (PanelFixture, RandomizeWithoutARegistryDoesNothingAndHostMenuReachesNestedControls)
{
    // Calls setup() directly instead of setUpPanel(), so the panel has no randomization context
    // and randomizing must leave the -30 alone.
    panel.setup (&effect, &processor.parameters, "comp");
    panel.threshold.setValue (-30.0, juce::sendNotificationSync);
    panel.randomizeParameters();
    EXPECT_FLOAT_EQ (value ("compThreshold"), -30.0f);

    // The slider sits two levels down, inside a plain component, so the callback reaches it only
    // if the panel passes it on beyond its direct children.
    juce::Component holder;
    zuRandomizableSlider nested;
    holder.addChildComponent (nested);
    panel.addChildComponent (holder);

    int calls = 0;
    panel.setHostParameterMenuCallback ([&] (const juce::String&, juce::Point<int>)
                                        { ++calls; });
    ASSERT_TRUE (nested.getHostParameterMenuCallback());
    ASSERT_TRUE (panel.enableButton.getHostParameterMenuCallback());
    panel.setHostParameterMenuCallback ({});
    ASSERT_TRUE (nested.getHostParameterMenuCallback()) << "an empty callback leaves the controls' own";
    // The count of 1 shows that the first callback is still the one installed after the empty one
    // was passed.
    nested.getHostParameterMenuCallback() ({}, {});
    EXPECT_EQ (calls, 1);
    // The holder is local and dies before the fixture's panel, so it is taken out first.
    panel.removeChildComponent (&holder);
}

namespace
{
// The smallest advanced panel that can be opened: one knob and a fixed size. updateSizeForScale()
// does nothing, so the size set in the constructor isn't changed here.
struct AdvancedPanel : zu::zuAdvancedPanel
{
    explicit AdvancedPanel (zuCustomLookAndFeel* lf)
        : zuAdvancedPanel (lf, "denoise")
    {
        addAndMakeVisible (knob);
        setSize (200, 100);
    }
    void updateSizeForScale() override {}
    zuRandomizableSlider knob;
};

// A denoise-shaped panel: fixed IDs, no strip, a gear opening an advanced panel with one knob.
struct GearPanel : zu::gui::EffectPanelFrame
{
    // The IDs are written out in full, since setup() passes no prefix to join them to.
    explicit GearPanel (zuCustomLookAndFeel* lf)
        : EffectPanelFrame (lf, { "denoise", "denoise", false, "denoiseEnabled", true, zu::zuExpandablePanelHost::right }), ratio (addSlider ("denoiseRatio"))
    {
        finishConstruction();
    }

    void setup (zu::dsp::EffectContract* effectObject, juce::AudioProcessorValueTreeState* store) { setupFrame (effectObject, store); }

    std::unique_ptr<juce::Component> createAdvancedPanel() override
    {
        auto panel = std::make_unique<AdvancedPanel> (lookAndFeel);
        // The knob's address is taken before ownership passes to the caller. The pointer owns
        // nothing: it is null until the advanced panel is first created and is good only while
        // that panel lives.
        advancedKnob = &panel->knob;
        return panel;
    }

    zuRandomizableSlider& ratio;
    zuRandomizableSlider* advancedKnob = nullptr;
};
} // namespace

TEST (EffectPanelFrameGear, TogglesTheAdvancedPanelAndFollowsTheEnableToggle)
{
    ZuEffectAudioProcessor processor;
    zuCustomLookAndFeel lookAndFeel;
    juce::Component editor;
    editor.setSize (800, 600);
    GearPanel panel (&lookAndFeel);
    editor.addAndMakeVisible (panel);
    panel.setBounds (10, 10, 240, 140);

    ASSERT_NE (panel.gearButton, nullptr);
    EXPECT_EQ (panel.getStrip(), nullptr);
    EXPECT_EQ (panel.gearButton->getBounds(), juce::Rectangle<int> (210, 110, 20, 20));
    panel.advancedSettingsClicked();
    EXPECT_FALSE (panel.advancedPanelHost->isShowing()) << "nothing before set-up";

    panel.setup (&processor.effectChain.noiseGate, &processor.parameters);
    panel.setRandomizationContext (&processor.randomizableStates, &processor.randomizationManager);
    EXPECT_EQ (panel.getRandomizationGroups(), juce::StringArray ({ "global", "denoise" }));
    EXPECT_EQ (panel.enableButton.parameterID, "denoiseEnabled");
    EXPECT_EQ (panel.ratio.parameterID, "denoiseRatio");

    int calls = 0;
    // Set while no advanced panel exists yet, so finding the callback on the advanced knob later
    // shows that a newly opened panel is given it too.
    panel.setHostParameterMenuCallback ([&] (const juce::String&, juce::Point<int>)
                                        { ++calls; });
    // Switched off before the gear is clicked, so the new panel has to take its overlay from the
    // current state. Switching on further down then checks that an open panel follows a change.
    panel.enableButton.setToggleState (false, juce::sendNotificationSync);
    panel.advancedSettingsClicked();
    ASSERT_TRUE (panel.advancedPanelHost->isShowing());
    auto* advanced = dynamic_cast<zu::zuAdvancedPanel*> (panel.advancedPanelHost->getPanel());
    ASSERT_NE (advanced, nullptr);
    EXPECT_TRUE (advanced->isShowingDisabledOverlay());
    ASSERT_TRUE (panel.advancedKnob->getHostParameterMenuCallback());

    panel.enableButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (advanced->isShowingDisabledOverlay());

    panel.advancedSettingsClicked();
    EXPECT_FALSE (panel.advancedPanelHost->isShowing());
}

// Opaque only while its group box, drawn by our look-and-feel over an opaque background, covers
// every pixel: then nothing beneath it is painted, so a pixel it left out would show garbage.
TEST_F (PanelFixture, FrameIsOpaqueExactlyWhileItsGroupBoxCoversIt)
{
    setUpPanel();
    EXPECT_FALSE (panel.isOpaque()) << "JUCE's own look-and-feel draws no group background";

    // The panel inherits the container's look-and-feel once it is a child. The one passed to its
    // constructor doesn't count for this, as the check above shows.
    juce::Component container;
    container.setLookAndFeel (&lookAndFeel);
    container.setSize (300, 200);
    container.addAndMakeVisible (panel);
    panel.setBounds (20, 20, 240, 140);
    // Painted over the whole image first, so a pixel the panel leaves out keeps this colour and
    // can be counted.
    const auto under = juce::Colour (0xffff00ff);
    const auto paintOver = [&]
    {
        juce::Image image (juce::Image::ARGB, 300, 200, true);
        image.clear (image.getBounds(), under);
        juce::Graphics g (image);
        container.paintEntireComponent (g, true);
        return image;
    };

    ASSERT_TRUE (panel.isOpaque());
    const auto opaque = paintOver();
    int showing = 0;
    for (int y = panel.getY(); y < panel.getBottom(); ++y)
        for (int x = panel.getX(); x < panel.getRight(); ++x)
            showing += opaque.getPixelAt (x, y) == under ? 1 : 0;
    EXPECT_EQ (showing, 0);

    // A see-through group background: not opaque, and the cache is made again with alpha, so what
    // lies beneath shows through instead of black.
    lookAndFeel.groupBkgColour = juce::Colour (0x80dedede);
    // The colour is a plain field, so changing it tells no component; this call makes the panel
    // look at it again.
    container.sendLookAndFeelChange();
    EXPECT_FALSE (panel.isOpaque());
    // Half-transparent grey over the filler gives red and blue of about 222 * 0.5 + 255 * 0.5 =
    // 238. Over black they would be about 111 and fail the checks below.
    const auto seeThrough = paintOver().getPixelAt (panel.getX() + 120, panel.getBottom() - 10);
    EXPECT_GT (seeThrough.getRed(), 200);
    EXPECT_GT (seeThrough.getBlue(), 200);

    // The panel belongs to the fixture and outlives the container, so it is detached before the
    // container goes.
    container.removeChildComponent (&panel);
    container.setLookAndFeel (nullptr);
}
