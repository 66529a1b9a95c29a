#pragma once

#include "gui/panels/EffectPanelFrame.h"

namespace zu::dsp
{
class Limiter;
}

namespace zu::gui
{
// The final-stage limiter's panel in the bottom section. Its knobs stay out of the randomization
// registry: nothing randomizes or locks them, only its "i" and the global reset return them.
class LimiterComponent : public EffectPanelFrame
{
public:
    explicit LimiterComponent (zuCustomLookAndFeel& lookAndFeel);
    explicit LimiterComponent (zuCustomLookAndFeel* lookAndFeel);
    ~LimiterComponent() override;

    void setup (dsp::Limiter* limiter, juce::AudioProcessorValueTreeState* store);

    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry) override;
    void resized() override;

    juce::TextButton resetButton;
    zuRandomizableSlider& thresholdKnob;
    zuRandomizableSlider& attackKnob;
    zuRandomizableSlider& releaseKnob;
    zuRandomizableSlider& makeupKnob;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterComponent)
};
} // namespace zu::gui
