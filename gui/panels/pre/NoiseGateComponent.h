#pragma once

#include "gui/panels/EffectPanelFrame.h"
#include "gui/widgets/zuTextButton.h"

namespace zu::dsp
{
class NoiseGate;
}

namespace zu::gui
{
// The noise gate's panel: the enable toggle, a button that makes the denoiser learn the noise
// floor, and the meters; the denoiser's settings live in the advanced panel below it. The enable
// toggle carries no group tags, so no randomisation ever switches the denoiser on or off.
class NoiseGateComponent : public EffectPanelFrame
{
public:
    // Polls the denoiser every 100 ms while it learns, to hide the label when it is done.
    class LearnNoiseTimer : public juce::Timer
    {
    public:
        explicit LearnNoiseTimer (NoiseGateComponent& owner)
            : panel (&owner) {}
        void timerCallback() override { panel->learnTimerTick(); }

    private:
        NoiseGateComponent* panel;
    };

    explicit NoiseGateComponent (zuCustomLookAndFeel* lookAndFeel);
    ~NoiseGateComponent() override;

    void setup (dsp::NoiseGate* gate, juce::AudioProcessorValueTreeState* store);

    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry) override;
    void setHostParameterMenuCallback (HostParameterMenuCallback callback) override;
    void resized() override;

    void learnNoiseClicked();
    LearnNoiseTimer* getLearnTimer() const noexcept { return learnTimer.get(); }

    zuTextButton learnButton;
    juce::Label learningLabel;

private:
    std::unique_ptr<juce::Component> createAdvancedPanel() override;
    void learnTimerTick();

    dsp::NoiseGate* noiseGate = nullptr;
    std::unique_ptr<LearnNoiseTimer> learnTimer;
};
} // namespace zu::gui
