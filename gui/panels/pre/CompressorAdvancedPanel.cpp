/*
 * Supplies the compressor's extra knobs and toggles to the shared advanced-panel base and lays
 * them out in one row. The base owns the controls and does the binding; the references here only
 * give them names for layout. Size and layout both derive from the same scaled margins, so a
 * change to one needs the same change in the other.
 */
#include "gui/panels/pre/CompressorAdvancedPanel.h"

#include "core/ParameterIds.h"
#include "gui/panels/pre/ScaledUnits.h"

namespace zu::gui
{
namespace compressorIds = zu::ids::compressor;

// The references are initialised in the header's declaration order, which is also the order the
// base binds and registers them. Sizing waits for the body because it runs resized(), which uses
// every one of them.
CompressorAdvancedPanel::CompressorAdvancedPanel (zuCustomLookAndFeel* lf)
    : AdvancedParameterPanel (lf, "compressor/advanced", "compressor-advanced")
    , knee (addKnob (compressorIds::knee, " dB", "Knee", "Knee width:\n0 dB = Hard knee (sharp transition at threshold)\nHigher values = Soft knee (gradual compression onset)\nSoft knee sounds more transparent and musical"))
    , feedforwardBackward (addKnob (compressorIds::feedforwardBackward, {}, "FF/FB", "Feedforward/Feedback blend:\n0.0 = Pure feedforward (modern, fast, predictable)\n1.0 = Pure feedback (vintage, slower, more aggressive)\nFeedback mode can add harmonics and character"))
    , peakRms (addKnob (compressorIds::peakRms, {}, "Peak/RMS", "Peak/RMS detection blend:\n0.0 = Pure peak detection (catches transients)\n1.0 = Pure RMS detection (average level, smoother)\nPeak for drums/transients, RMS for vocals/bass"))
    , parallel (addKnob (compressorIds::parallelMix, {}, "Parallel", "Parallel compression mix:\n0% = Pure compressed signal\n100% = Pure dry signal\nBlend compressed and dry for 'New York style' compression\nAdds punch while maintaining dynamics"))
    , autoRelease (addToggle (compressorIds::programRelease, "Auto Release", "Automatic release time:\nON: Release time adapts to input signal\nFaster release for sustained material\nSlower release after transients\nMore natural and transparent compression"))
    , autoAttack (addToggle (compressorIds::autoAttack, "Auto Attack", "Automatic attack time:\nON: Attack adapts to input signal characteristics\nFaster attack for transient material\nSlower attack for sustained sounds\nHelps preserve punch while controlling peaks"))
{
    updateSizeForScale();
}

// Must run before setRandomizationContext, which reads the store and prefix saved by bindControls.
void CompressorAdvancedPanel::setup (dsp::Compressor* compressorObject, juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix)
{
    compressor = compressorObject;
    bindControls (store, idPrefix);
}

void CompressorAdvancedPanel::updateSizeForScale()
{
    const ScaledUnits u (lookAndFeel);
    // The knob row keeps a fixed 60 whatever the look-and-feel's knob size.
    setSize (7 * u (5.0f) + 6 * u (60.0f), stripHeight() + u (10.0f) + 2 * u (5.0f) + u (60.0f));
    // setSize lays out only when the size really changes, so this call covers a scale update that
    // ends at the same size.
    resized();
}

void CompressorAdvancedPanel::resized()
{
    const ScaledUnits u (lookAndFeel);
    const int m = u (5.0f), k = u (60.0f), t = u (22.0f);
    const int y = layoutStrip();
    knee.setBounds (m, y, k, k);
    feedforwardBackward.setBounds (2 * m + k, y, k, k);
    peakRms.setBounds (3 * m + 2 * k, y, k, k);
    parallel.setBounds (4 * m + 3 * k, y, k, k);

    // The toggles are stacked in the space after the fourth knob. Unscaled, x is 25 + 240 = 265
    // and y0 is y + 18, so they start at y + 3 and y + 33, and the lower one ends at y + 55,
    // inside the 60-high row.
    const int x = 5 * m + 4 * k;
    const int y0 = y + k - u (20.0f) - t;
    autoRelease.setBounds (x, y0 - u (15.0f), k + u (40.0f), t);
    autoAttack.setBounds (x, y0 + u (15.0f), k + u (40.0f), t);
}
} // namespace zu::gui
