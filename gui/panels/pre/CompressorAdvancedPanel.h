#pragma once

#include "gui/panels/pre/AdvancedParameterPanel.h"

namespace zu::dsp
{
class Compressor;
}

namespace zu::gui
{
// Knee, detector blends, parallel mix and the automatic attack and release of one compressor,
// opened below its panel; bound to the opening panel's prefix.
class CompressorAdvancedPanel : public AdvancedParameterPanel
{
public:
    explicit CompressorAdvancedPanel (zuCustomLookAndFeel* lookAndFeel);

    void setup (dsp::Compressor* compressor, juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix);

    void updateSizeForScale() override;
    void resized() override;

    zuRandomizableSlider &knee, &feedforwardBackward, &peakRms, &parallel;
    zuRandomizableButton &autoRelease, &autoAttack;

private:
    dsp::Compressor* compressor = nullptr;
};
} // namespace zu::gui
