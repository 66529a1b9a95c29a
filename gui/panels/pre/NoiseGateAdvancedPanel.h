#pragma once

#include "gui/panels/pre/AdvancedParameterPanel.h"

namespace zu::dsp
{
class NoiseGate;
}

namespace zu::gui
{
// The denoiser's four settings, opened below the noise-gate panel by its gear.
class NoiseGateAdvancedPanel : public AdvancedParameterPanel
{
public:
    explicit NoiseGateAdvancedPanel (zuCustomLookAndFeel* lookAndFeel);

    void setup (dsp::NoiseGate* gate, juce::AudioProcessorValueTreeState* store);

    void updateSizeForScale() override;
    void resized() override;

    zuRandomizableSlider &ratio, &attack, &release, &threshold;

private:
    dsp::NoiseGate* noiseGate = nullptr;
};
} // namespace zu::gui
