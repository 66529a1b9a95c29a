/*
 * Checks the noise gate panel, its noise learning and its advanced denoiser settings against a
 * processor that can be fed audio. Learning runs through three parts: a click starts it in the
 * gate, processed audio completes it, and the panel's timer notices the end and takes the label
 * away. The tests call that timer by hand, so progress depends on the audio they push through and
 * not on real time. The others cover what randomizing and the separate resets may change, and the
 * host menu for the learn button.
 */
#include "tests/gui/panels/pre/PrePanels.h"

#include "gui/panels/pre/NoiseGateAdvancedPanel.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ProcessorDriver.h"

using namespace zu::test;
using zu::gui::NoiseGateAdvancedPanel;
using zu::gui::NoiseGateComponent;

namespace
{
// The order of the members is essential: the processor reference needs the driver, and the panel
// reference needs the object held by built. Both panel and built mean the same component, which
// the unique_ptr owns.
struct GatePanel : ::testing::Test
{
    ProcessorDriver driver;
    ZuEffectAudioProcessor& processor = driver.processor;
    zuCustomLookAndFeel lookAndFeel;
    juce::Component editor;
    std::unique_ptr<zu::gui::EffectPanelFrame> built = buildPanel (allPanels[0], lookAndFeel, processor);
    NoiseGateComponent& panel = dynamic_cast<NoiseGateComponent&> (*built);
    zu::dsp::NoiseGate& gate = processor.effectChain.noiseGate;

    GatePanel()
    {
        editor.setSize (800, 600);
        editor.addAndMakeVisible (panel);
        panel.setTopLeftPosition (20, 155);
    }

    void pumpAudio (double seconds)
    {
        // The duration is cut to whole samples: at 48000 samples a second, 0.5 would give 24000.
        const auto samples = static_cast<int> (seconds * driver.sampleRate);
        // The signal is a quiet sine with a peak of 0.01, computed from the sample index alone, so
        // each run feeds the denoiser the same input.
        driver.run (samples, driver.blockSize, 0, [] (int, int64_t i)
                    { return 0.01f * std::sin (0.05f * static_cast<float> (i)); });
    }
};
} // namespace

TEST_F (GatePanel, LearningShowsTheLabelUntilTheDenoiserHasHeardOneSecond)
{
    panel.learnNoiseClicked();
    ASSERT_TRUE (gate.isLearningNoise());
    EXPECT_TRUE (panel.learningLabel.isVisible());
    auto* timer = panel.getLearnTimer();
    ASSERT_NE (timer, nullptr);
    EXPECT_TRUE (timer->isTimerRunning());
    EXPECT_EQ (timer->getTimerInterval(), 100);

    // Without audio the denoiser never finishes.
    timer->timerCallback();
    EXPECT_TRUE (panel.learningLabel.isVisible());

    // The two stretches lie on either side of the one second needed: after 0.5 the label must
    // still be there, and after 0.5 + 0.6 = 1.1 learning must be over.
    pumpAudio (0.5);
    timer->timerCallback();
    EXPECT_TRUE (panel.learningLabel.isVisible());
    pumpAudio (0.6);
    ASSERT_FALSE (gate.isLearningNoise());
    // The gate has finished by itself, but the label only goes away when the timer next looks.
    // That same tick must also stop the timer.
    timer->timerCallback();
    EXPECT_FALSE (panel.learningLabel.isVisible());
    EXPECT_FALSE (timer->isTimerRunning());

    // A second click learns again with the same timer.
    panel.learnNoiseClicked();
    EXPECT_TRUE (gate.isLearningNoise());
    EXPECT_TRUE (panel.learningLabel.isVisible());
    EXPECT_EQ (panel.getLearnTimer(), timer);
    EXPECT_TRUE (timer->isTimerRunning());
}

TEST (GatePanelBeforeSetup, LearnClickDoesNothing)
{
    ZuEffectAudioProcessor processor;
    zuCustomLookAndFeel lookAndFeel;
    // The final false is the difference from the fixture's panel. A learn click must then leave
    // everything as it was: no label, no timer and no learning in the gate.
    auto built = buildPanel (allPanels[0], lookAndFeel, processor, false);
    auto& panel = dynamic_cast<NoiseGateComponent&> (*built);
    panel.learnNoiseClicked();
    EXPECT_FALSE (panel.learningLabel.isVisible());
    EXPECT_EQ (panel.getLearnTimer(), nullptr);
    EXPECT_FALSE (processor.effectChain.noiseGate.isLearningNoise());
}

TEST_F (GatePanel, RandomisingNeverSwitchesTheDenoiserWhileTheGlobalResetDoes)
{
    // The switch starts on, so a randomize that reached it could turn it off. Each round tries
    // both routes, the panel's own randomize and the whole "global" group, and the fixed seed
    // repeats the same draws on each run.
    setNormalised (processor, "denoiseEnabled", 1.0f);
    processor.randomizationManager.setRandomSeed (7);
    for (int i = 0; i < 20; ++i)
    {
        panel.randomizeParameters();
        processor.randomizationManager.randomizeGroups ({ "global" }, 1.0f);
    }
    EXPECT_TRUE (panel.enableButton.getToggleState());
    EXPECT_EQ (normalised (processor, "denoiseEnabled"), 1.0f);

    // The reset does reach the switch here, unlike in the compressor panel, whose reset keeps the
    // enable state.
    panel.resetParametersToDefaults();
    EXPECT_EQ (normalised (processor, "denoiseEnabled"), processor.parameters.getParameter ("denoiseEnabled")->getDefaultValue());
}

TEST_F (GatePanel, AltClickOnLearnOpensTheHostMenuForLearnNoise)
{
    // No host callback is set yet, so a handler that already exists must cope without one. The
    // condition is needed because calling an empty std::function throws.
    if (panel.learnButton.onAltClick)
        panel.learnButton.onAltClick ({ 1, 2 });

    juce::StringArray ids;
    juce::Point<int> where;
    panel.setHostParameterMenuCallback ([&] (const juce::String& id, juce::Point<int> position)
                                        { ids.add (id); where = position; });
    ASSERT_TRUE (panel.learnButton.onAltClick);
    // The position must arrive at the callback unchanged, along with the ID "learnNoise".
    panel.learnButton.onAltClick ({ 30, 40 });
    EXPECT_EQ (ids, juce::StringArray ({ "learnNoise" }));
    EXPECT_EQ (where, juce::Point<int> (30, 40));
}

TEST_F (GatePanel, AdvancedPanelBindsTheDenoiserAndResetsItWithoutACrossfade)
{
    panel.advancedSettingsClicked();
    ASSERT_TRUE (panel.advancedPanelHost->isShowing());
    auto* advanced = dynamic_cast<NoiseGateAdvancedPanel*> (panel.advancedPanelHost->getPanel());
    ASSERT_NE (advanced, nullptr);
    EXPECT_TRUE (advanced->isShowingDisabledOverlay()) << "the gate starts switched off";

    EXPECT_EQ (advanced->getWidth(), 265);
    EXPECT_EQ (advanced->getHeight(), 102);
    // The rows hold references to the knobs, so the same table serves twice: first for binding and
    // layout, then for the defaults after the strip's reset.
    const struct
    {
        zuRandomizableSlider& knob;
        const char* id;
        juce::Rectangle<int> bounds;
    } rows[] {
        { advanced->threshold, "denoiseFilterBandThreshold", { 5, 37, 60, 60 } },
        { advanced->ratio, "denoiseRatio", { 70, 37, 60, 60 } },
        { advanced->attack, "denoiseAttack", { 135, 37, 60, 60 } },
        { advanced->release, "denoiseRelease", { 200, 37, 60, 60 } },
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ (row.knob.parameterID, row.id);
        EXPECT_EQ (row.knob.getBounds(), row.bounds) << row.id;
        EXPECT_EQ (row.knob.groupTags, juce::StringArray ({ "global", "denoise-advanced" }));
        EXPECT_EQ (row.knob.getTextBoxWidth(), 80);
        // Each setting is left at 0.9 on purpose. The later checks need it, first to see that the
        // gate panel's reset does not touch the ratio, then to see the strip's reset bring the
        // values back.
        setNormalised (processor, row.id, 0.9f);
        EXPECT_NEAR (row.knob.getValue(), processor.parameters.getParameter (row.id)->convertFrom0to1 (0.9f), 1.0e-3);
    }
    EXPECT_EQ (advanced->strip.getRandomizationGroups(), juce::StringArray ({ "denoise-advanced" }));

    // The gate panel's own reset leaves the denoiser's settings alone.
    panel.resetParametersToDefaults();
    EXPECT_NEAR (normalised (processor, "denoiseRatio"), 0.9f, 1.0e-4f);

    // Cleared after the panel's reset and right before the strip's, so a restart requested by an
    // earlier step is not counted against the strip.
    gate.enableCrossfade.restartRequested = false;
    advanced->strip.reset();
    pumpMessages();
    EXPECT_FALSE (gate.enableCrossfade.restartRequested.load());
    for (const auto& row : rows)
        EXPECT_NEAR (normalised (processor, row.id), processor.parameters.getParameter (row.id)->getDefaultValue(), 1.0e-4f) << row.id;

    // The advanced panel is still open, so its overlay must go away while it is showing, without
    // being opened again.
    setNormalised (processor, "denoiseEnabled", 1.0f);
    EXPECT_FALSE (advanced->isShowingDisabledOverlay());
    // The advanced button works as a toggle: the first click opened the panel and this second one
    // closes it.
    panel.advancedSettingsClicked();
    EXPECT_FALSE (panel.advancedPanelHost->isShowing());
}
