#pragma once

#include "gui/panels/EffectPanelFrame.h"
#include "gui/widgets/HpLpControl.h"

namespace zu::dsp
{
class Reverb;
}

namespace zu::gui
{
// The post-stage reverb's panel. Spillover is deliberately outside the registry: no randomize or
// reset, global or local, changes whether a slot switch lets the tail ring on.
class ReverbComponent : public EffectPanelFrame
{
public:
    explicit ReverbComponent (zuCustomLookAndFeel* lf);
    explicit ReverbComponent (zuCustomLookAndFeel& lf)
        : ReverbComponent (&lf) {}
    ~ReverbComponent() override;

    void setup (zu::dsp::Reverb* reverb, juce::AudioProcessorValueTreeState* store);

    void resetParametersToDefaults() override;
    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry) override;
    void configureControls() override;
    void resized() override;

    zuRandomizableSlider& sizeKnob;
    zuRandomizableSlider& dampingKnob;
    zuRandomizableSlider& widthKnob;
    zuRandomizableSlider& mixKnob;
    zuRandomizableButton spilloverButton;
    zu::HpLpControl hpLp;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> spilloverAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbComponent)
};
} // namespace zu::gui
