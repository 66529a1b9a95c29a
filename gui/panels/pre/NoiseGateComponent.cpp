/*
 * Runs the noise gate's panel, whose learn button starts a noise measurement in the denoiser. A
 * timer then polls the denoiser and hides the "learning..." label once it reports that it has
 * finished. The enable toggle is registered for randomisation here rather than by the frame, and
 * the advanced panel is created on request with the same gate and store.
 */
#include "gui/panels/pre/NoiseGateComponent.h"

#include "core/ParameterIds.h"
#include "dsp/NoiseGate.h"
#include "gui/panels/pre/NoiseGateAdvancedPanel.h"
#include "gui/panels/pre/ScaledUnits.h"
#include "gui/widgets/RandomizationManager.h"

namespace zu::gui
{
NoiseGateComponent::NoiseGateComponent (zuCustomLookAndFeel* lf)
    : EffectPanelFrame (lf, { "denoise", "denoise", false, ids::denoise::enabled, true, zu::zuExpandablePanelHost::below })
{
    learnButton.setButtonText ("learn noise");
    learnButton.setLookAndFeel (lookAndFeel);
    learnButton.setTooltip ("Learn noise floor for 1 second");
    learnButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    learnButton.onClick = [this]
    { learnNoiseClicked(); };
    addAndMakeVisible (learnButton);

    learningLabel.setText ("learning...", juce::dontSendNotification);
    learningLabel.setJustificationType (juce::Justification::centred);
    if (lookAndFeel != nullptr)
    {
        learningLabel.setColour (juce::Label::textColourId, lookAndFeel->textColour);
        learningLabel.setFont (lookAndFeel->getScaledFont (lookAndFeel->fontSize));
    }
    // Added as a hidden child; learnNoiseClicked shows it.
    addChildComponent (learningLabel);

    finishConstruction();
}

// The poll timer calls back into this panel, so it is stopped before the members go. The button's
// look-and-feel is cleared because JUCE components do not own theirs.
NoiseGateComponent::~NoiseGateComponent()
{
    stopTimer();
    if (learnTimer != nullptr)
        learnTimer->stopTimer();
    learnButton.setLookAndFeel (nullptr);
}

void NoiseGateComponent::setup (dsp::NoiseGate* gate, juce::AudioProcessorValueTreeState* store)
{
    noiseGate = gate;
    setupFrame (gate, store);
}

void NoiseGateComponent::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    // Not the frame's wiring: the toggle is registered without tags.
    RandomizableEffectComponent::setRandomizationContext (map, registry);
    if (map == nullptr || registry == nullptr)
        return;

    enableButton.lockMap = map;
    enableButton.refreshRandomizableProperty();
    enableButton.parameterID = ids::denoise::enabled;
    enableButton.refreshRandomizableProperty();
    // The default is read only if the store is already set, so setup should come first.
    if (parameterStore != nullptr)
        if (auto* parameter = parameterStore->getParameter (ids::denoise::enabled))
            enableButton.defaultState = parameter->convertFrom0to1 (parameter->getDefaultValue()) >= 0.5f;
    registry->addButton (&enableButton);
}

void NoiseGateComponent::setHostParameterMenuCallback (HostParameterMenuCallback callback)
{
    EffectPanelFrame::setHostParameterMenuCallback (std::move (callback));
    // The handler fetches the callback at click time, so a callback replaced or cleared later is
    // respected. The argument has already been moved from and can't be captured here.
    learnButton.onAltClick = [this] (juce::Point<int> position)
    {
        if (getHostParameterMenuCallback())
            getHostParameterMenuCallback() (ids::global::learnNoise, position);
    };
}

// The timer is created on the first click and reused; another click restarts its 100 ms interval.
void NoiseGateComponent::learnNoiseClicked()
{
    if (noiseGate == nullptr)
        return;

    noiseGate->startNoiseLearning();
    learningLabel.setVisible (true);
    if (learnTimer == nullptr)
        learnTimer = std::make_unique<LearnNoiseTimer> (*this);
    learnTimer->startTimer (100);
}

// Runs on the message thread, as juce::Timer callbacks do, so it may touch the label. The label
// can outlast the learning by about one 100 ms tick.
void NoiseGateComponent::learnTimerTick()
{
    if (noiseGate == nullptr || noiseGate->isLearningNoise())
        return;
    learnTimer->stopTimer();
    learningLabel.setVisible (false);
}

std::unique_ptr<juce::Component> NoiseGateComponent::createAdvancedPanel()
{
    auto panel = std::make_unique<NoiseGateAdvancedPanel> (lookAndFeel);
    // Binds the store first, since setRandomizationContext below reads the parameters' defaults
    // from it.
    panel->setup (noiseGate, parameterStore);
    panel->parameterRandomizableStates = parameterRandomizableStates;
    panel->setSliderTextBoxes (80, 20);
    panel->setRandomizationContext (stateMap, randomizationManager);
    return panel;
}

void NoiseGateComponent::resized()
{
    layoutFrame();
    const ScaledUnits u (lookAndFeel);
    // Centres the button and label: a 200-wide panel with unscaled units gives x = (200 - 90) / 2
    // = 55. The label sits 2 units below the button.
    const int x = (getWidth() - u (90.0f)) / 2;
    learnButton.setBounds (x, u (50.0f), u (90.0f), u.button);
    learningLabel.setBounds (x, u.button + u (50.0f) + u (2.0f), u (90.0f), u (16.0f));
}
} // namespace zu::gui
