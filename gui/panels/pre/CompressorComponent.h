#pragma once

#include "gui/panels/EffectPanelFrame.h"

namespace zu::dsp
{
class Compressor;
}

namespace zu::gui
{
// One compressor instance's panel ("comp" before the tone stage, "comp2" after it): five knobs
// and the automatic make-up toggle; the rest opens in the advanced panel below it.
class CompressorComponent : public EffectPanelFrame
{
public:
    explicit CompressorComponent (zuCustomLookAndFeel* lookAndFeel);

    void setup (dsp::Compressor* compressor, juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix);

    // Everything but the enable toggle: the global reset leaves the compressor on or off.
    void resetParametersToDefaults() override;
    void configureControls() override;
    void resized() override;

    zuRandomizableButton& autoMakeup;
    zuRandomizableSlider &threshold, &ratio, &attack, &release, &makeup;

private:
    std::unique_ptr<juce::Component> createAdvancedPanel() override;
    zuRandomizableSlider& addKnob (int index);
    std::array<zuRandomizableSlider*, 5> knobs() const noexcept { return { &threshold, &ratio, &attack, &release, &makeup }; }

    dsp::Compressor* compressor = nullptr;
};
} // namespace zu::gui
