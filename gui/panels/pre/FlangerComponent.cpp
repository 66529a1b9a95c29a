/*
 * Configures the shared sweep panel for a flanger through one positional list of IDs, texts and
 * limits, and leaves controls, binding and layout to that base. Entries must keep the order of the
 * base's fields, since nothing here names them.
 */
#include "gui/panels/pre/FlangerComponent.h"

#include "core/ParameterIds.h"
#include "dsp/Flanger.h"

namespace zu::gui
{
FlangerComponent::FlangerComponent (zuCustomLookAndFeel* lf)
    : SweepEffectPanel (lf,
                        { "flanger",
                          ids::flanger::minDelay,
                          ids::flanger::maxDelay,
                          "Delay Range",
                          " ms",
                          "Delay range - drag thumbs to set min/max delay times (0 to 50 ms)",
                          1,
                          "Feedback amount - adds resonance and metallic character (-0.95 to 0.95)",
                          "Dry/wet mix - balance between original and flanged signal (0 to 1)",
                          "LFO waveform shape for flanger modulation",
                          0.1f,
                          10.0f,
                          false })
{
}

// The same flanger fills both object arguments of setupSweep; the prefix selects which instance's
// parameters are used.
void FlangerComponent::setup (dsp::Flanger* flanger, juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix)
{
    setupSweep (flanger, flanger, store, idPrefix);
}
} // namespace zu::gui
