/*
 * Builds the panel for the processor's output stage, which has no effect object behind it. The
 * frame still owns and binds the controls, but the meters are fed here: the timer polls two level
 * callbacks instead of an effect. The panel also listens to its own knobs, so that a modulation
 * press can be forwarded to the owner's callback. Reset goes through the randomization registry by
 * group, so it depends on the context having been set.
 */
#include "gui/panels/post/OutputComponent.h"

#include "core/ParameterIds.h"
#include "core/SettingsManager.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace g = ids::global;

OutputComponent::OutputComponent (zuCustomLookAndFeel& lf)
    : OutputComponent (&lf)
{
}

// The last three frame settings spell out no advanced panel, its default side, and no enable
// button; the side is given only to reach the final argument. The empty ID goes with the missing
// toggle.
OutputComponent::OutputComponent (zuCustomLookAndFeel* lf)
    : EffectPanelFrame (lf, { "output", "output", false, {}, false, zu::zuExpandablePanelHost::below, false }), gainKnob (addKnob (g::outputGain, "Output", "Output gain - final level adjustment (-24 to 24 dB). Ctrl+Click for modulation.", " dB")), panKnob (addKnob (g::outputPan, "Pan", "Stereo pan position (-1 = left, 0 = center, 1 = right). Ctrl+Click for modulation.")), delayKnob (addKnob (g::delayRightSamples, "Delay R", "Right channel delay in samples (0 to 999). Ctrl+Click for modulation.", " smp")), invertToggle (addButton (g::invertRight))
{
    resetButton.setButtonText ("i");
    resetButton.onClick = [this]
    { resetButtonClicked(); };
    resetButton.setTooltip ("Reset all output parameters to default values");
    addAndMakeVisible (resetButton);
    resetButton.toBehind (&gainKnob);

    // The knobs' Ctrl+click reaches the modulation request while no modulation editor has them.
    for (auto* knob : { &gainKnob, &panKnob, &delayKnob })
        knob->addMouseListener (this, false);

    invertToggle.setButtonText ("invert R");
    invertToggle.setTooltip ("Invert the right channel polarity");
    finishConstruction();
}

OutputComponent::~OutputComponent()
{
    // The timer reads the level sources, so it stops before they are cleared. The knobs belong to
    // the frame and outlive this body, so the listener can still be removed from them.
    stopTimer();
    for (auto* knob : { &gainKnob, &panKnob, &delayKnob })
        knob->removeMouseListener (this);
    inputSource = nullptr;
    outputSource = nullptr;
}

void OutputComponent::setup (juce::AudioProcessorValueTreeState* store)
{
    setupFrame (nullptr, store);
}

void OutputComponent::setLevelSources (LevelSource inputLevel, LevelSource outputLevel)
{
    // Either source may be empty; its meter then receives no new level.
    inputSource = std::move (inputLevel);
    outputSource = std::move (outputLevel);
}

void OutputComponent::mouseDown (const juce::MouseEvent& e)
{
    const std::tuple<zuRandomizableSlider*, const char*, const char*> requests[] {
        { &gainKnob, g::outputGain, "Output Gain" },
        { &panKnob, g::outputPan, "Pan" },
        { &delayKnob, g::delayRightSamples, "Delay R" },
    };
    if (classifyPress (e.mods) != PressGesture::openModulationEditor || ! onModulationRequest)
        return;
    // A press on the panel itself also arrives here and matches no knob. A knob that has its own
    // onOpenModulationEditor is skipped, so one press does not make two requests.
    for (auto [knob, id, displayName] : requests)
        if (e.eventComponent == knob && ! knob->onOpenModulationEditor)
            onModulationRequest (id, displayName);
}

void OutputComponent::resetButtonClicked()
{
    // Before a registry has been set the click does nothing.
    if (randomizationManager != nullptr)
        randomizationManager->resetGroups ({ "output" });
}

void OutputComponent::configureControls()
{
    EffectPanelFrame::configureControls();
    for (auto* knob : { &gainKnob, &panKnob, &delayKnob })
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 20);
}

void OutputComponent::timerCallback()
{
    // Read on every tick, so a changed setting shows at the next one. While display is off, the
    // sources are not called at all.
    const bool display = zu::SettingsManager::getInstance().getDisplaySignalLevels();
    inputMeter.setVisible (display);
    outputMeter.setVisible (display);
    if (! display)
        return;

    const auto show = [] (zu::zuLevelMeter& meter, const LevelSource& source)
    {
        // Calling an empty std::function would throw, hence the test. Sources give linear gain:
        // 1.0 shows as 0 dB, 0.5 as about -6 dB, and 0 as the -100 dB floor.
        if (source)
            meter.setLevel (juce::Decibels::gainToDecibels (source(), -100.0f));
    };
    show (inputMeter, inputSource);
    show (outputMeter, outputSource);
}

void OutputComponent::resized()
{
    const auto k = [this] (float v)
    { return lookAndFeel != nullptr ? lookAndFeel->scaled (v) : static_cast<int> (v); };
    const int knob = k (lookAndFeel != nullptr ? lookAndFeel->knobSize : 60.0f);
    const int small = k (lookAndFeel != nullptr ? lookAndFeel->smallButtonSize : 22.0f);
    const int f = k (5.0f), halfF = f / 2;

    const auto frame = layoutFrame();
    // The hidden enable toggle leaves its place free, and the reset button takes it.
    resetButton.setBounds (frame.enableButton);
    gainKnob.setBounds (2 * f, k (40.0f), knob, knob);
    panKnob.setBounds (knob + halfF + 2 * f, k (40.0f), knob, knob);
    // Without a look-and-feel, knob is 60, f 5 and halfF 2, which puts the knobs at x = 10, 72 and
    // 2 * (2 + 5 + 60) = 134, an even step of 62.
    delayKnob.setBounds (2 * (halfF + f + knob), k (40.0f), knob, knob);
    invertToggle.setBounds (2 * f + k (10.0f), k (40.0f) + knob + k (5.0f), k (100.0f), small);
}
} // namespace zu::gui
