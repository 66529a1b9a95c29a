#pragma once

#include "gui/panels/EffectPanelFrame.h"

namespace zu::dsp
{
class Wah;
}

namespace zu::gui
{
// One wah instance's panel ("wah" or "wah2"): pedal position, sweep range, resonance and mix.
class WahComponent : public EffectPanelFrame
{
public:
    explicit WahComponent (zuCustomLookAndFeel* lookAndFeel);

    void setup (dsp::Wah* wah, juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix);

    void configureControls() override;
    void resized() override;

    zuRandomizableSlider& positionKnob;
    TwoValueRotarySlider& rangeControl;
    zuRandomizableSlider &qKnob, &mixKnob;

private:
    zuRandomizableSlider& addKnob (const char* suffix, const char* name, const char* tooltip);
};
} // namespace zu::gui
