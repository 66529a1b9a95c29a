#pragma once

#include "gui/panels/EffectPanelFrame.h"
#include "gui/widgets/HpLpControl.h"
#include "gui/widgets/TempoSyncControl.h"

namespace zu::dsp
{
class StereoDelay;
}

namespace zu::gui
{
// The post-stage stereo delay's panel. Note values convert at a fixed 120 BPM, so a synced time
// does not follow the host. Spillover, tempo sync and time link stay outside the registry.
class DelayComponent : public EffectPanelFrame
{
public:
    static constexpr double fixedTempo = 120.0;

    explicit DelayComponent (zuCustomLookAndFeel* lf);
    explicit DelayComponent (zuCustomLookAndFeel& lf)
        : DelayComponent (&lf) {}
    ~DelayComponent() override;

    void setup (zu::dsp::StereoDelay* delay, juce::AudioProcessorValueTreeState* store);

    void resetParametersToDefaults() override;
    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry) override;
    void configureControls() override;
    void resized() override;

    zuRandomizableButton spilloverButton;
    zu::TempoSyncControl tempo;
    zuRandomizableSlider& feedbackKnob;
    zuRandomizableSlider& mixKnob;
    zu::HpLpControl hpLp;

private:
    // The tempo control's four knobs with the IDs the registry knows them by.
    std::array<std::pair<zuRandomizableSlider*, const char*>, 4> tempoKnobs();

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> spilloverAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayComponent)
};
} // namespace zu::gui
