/*
 * Configures the shared sweep panel for a phaser, with a frequency range where the flanger has a
 * delay range. Controls, binding and layout come from the base, and the list is positional, so its
 * entries must stay in the base's field order.
 */
#include "gui/panels/pre/PhaserComponent.h"

#include "core/ParameterIds.h"
#include "dsp/Phaser.h"

namespace zu::gui
{
PhaserComponent::PhaserComponent (zuCustomLookAndFeel* lf)
    : SweepEffectPanel (lf,
                        { "phaser",
                          ids::phaser::minFrequency,
                          ids::phaser::maxFrequency,
                          "Freq Range",
                          " Hz",
                          "Frequency range - drag thumbs to set min/max sweep frequencies (20 to 20000 Hz)",
                          0,
                          "Feedback amount - adds resonance and emphasis (-0.95 to 0.95)",
                          "Dry/wet mix - balance between original and phased signal (0 to 1)",
                          "LFO waveform shape for phaser modulation",
                          0.01f,
                          66.0f,
                          true })
{
}

// The phaser is passed for both object arguments, and the prefix picks the parameter set.
void PhaserComponent::setup (dsp::Phaser* phaser, juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix)
{
    setupSweep (phaser, phaser, store, idPrefix);
}
} // namespace zu::gui
