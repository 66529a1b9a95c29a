/*
 * Gives the denoiser's settings to the shared advanced-panel base as knobs and places them in one
 * row under the strip. The base owns and binds the knobs.
 */
#include "gui/panels/pre/NoiseGateAdvancedPanel.h"

#include "core/ParameterIds.h"
#include "gui/panels/pre/ScaledUnits.h"

namespace zu::gui
{
// Knobs are created and bound in the header's declaration order, with threshold last, although
// resized() places threshold first.
NoiseGateAdvancedPanel::NoiseGateAdvancedPanel (zuCustomLookAndFeel* lf)
    : AdvancedParameterPanel (lf, "denoise/advanced", "denoise-advanced")
    , ratio (addKnob (ids::denoise::ratio, ":1", "ratio", "Expansion ratio:\nHow much to reduce signals below threshold\n3:1 = Moderate reduction\n10:1 = Strong reduction"))
    , attack (addKnob (ids::denoise::attack, " ms", "attack", "Attack time:\nHow quickly gate opens\nFaster = More responsive\nSlower = Smoother"))
    , release (addKnob (ids::denoise::release, " ms", "release", "Release time:\nHow quickly gate closes\nFaster = More aggressive\nSlower = More natural"))
    , threshold (addKnob (ids::denoise::threshold, " dB", "threshold", "Threshold above learned noise floor\nHigher = More aggressive noise reduction\n6-12 dB typical"))
{
    updateSizeForScale();
}

// No prefix is passed, so each suffix is itself the full parameter ID.
void NoiseGateAdvancedPanel::setup (dsp::NoiseGate* gate, juce::AudioProcessorValueTreeState* store)
{
    noiseGate = gate;
    bindControls (store, {});
}

void NoiseGateAdvancedPanel::updateSizeForScale()
{
    // Unscaled with a strip of 24, this gives 265 by 104. The knobs start at x = 5, 70, 135 and
    // 200 and y = 39, leaving a margin of 5 at the right and bottom.
    const ScaledUnits u (lookAndFeel);
    // The knob row keeps a fixed 60 whatever the look-and-feel's knob size.
    setSize (5 * u (5.0f) + 4 * u (60.0f), stripHeight() + u (10.0f) + 2 * u (5.0f) + u (60.0f));
    resized();
}

void NoiseGateAdvancedPanel::resized()
{
    const ScaledUnits u (lookAndFeel);
    const int m = u (5.0f), k = u (60.0f);
    const int y = layoutStrip();
    threshold.setBounds (m, y, k, k);
    ratio.setBounds (2 * m + k, y, k, k);
    attack.setBounds (3 * m + 2 * k, y, k, k);
    release.setBounds (4 * m + 3 * k, y, k, k);
}
} // namespace zu::gui
