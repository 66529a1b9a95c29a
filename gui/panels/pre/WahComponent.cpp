/*
 * Builds one wah panel out of the shared effect frame: the constructor asks the frame for three
 * rotary knobs and a two-thumb range slider, naming their parameters by suffix. setup() then hands
 * the frame the effect, the store and the ID prefix, so the same class can serve more than one
 * instance. Sizing and text boxes follow through the resized() and configureControls() overrides.
 */
#include "gui/panels/pre/WahComponent.h"

#include "core/ParameterIds.h"
#include "dsp/Wah.h"
#include "gui/panels/pre/ScaledUnits.h"

namespace zu::gui
{
namespace wahIds = zu::ids::wah;

WahComponent::WahComponent (zuCustomLookAndFeel* lf)
    : EffectPanelFrame (lf, { "wah", "wah", true, wahIds::enabled, false })
    , positionKnob (addKnob (wahIds::position, "Position", "Wah pedal position - controls filter center frequency (0 to 1)"))
    , rangeControl (addRangeSlider (wahIds::minFreq, wahIds::maxFreq))
    , qKnob (addKnob (wahIds::q, "Q", "Filter resonance - controls the sharpness of the wah peak (1 to 20)"))
    , mixKnob (addKnob (wahIds::mix, "Mix", "Dry/wet mix - balance between original and wah signal (0 to 1)"))
{
    rangeControl.setName ("Freq Range");
    rangeControl.textValueSuffix = " Hz";
    rangeControl.numDecimalPlaces = 0;
    rangeControl.setTooltip ("Frequency range - drag thumbs to set min/max sweep frequencies (20 to 20000 Hz)");
    finishConstruction();
}

zuRandomizableSlider& WahComponent::addKnob (const char* suffix, const char* name, const char* tooltip)
{
    auto& knob = addSlider (suffix);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setName (name);
    knob.setTooltip (tooltip);
    return knob;
}

void WahComponent::setup (dsp::Wah* wah, juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix)
{
    setupFrame (wah, store, idPrefix);
}

void WahComponent::configureControls()
{
    EffectPanelFrame::configureControls();
    // The range slider is left out: it has two values and is a different type from the knobs in
    // this list.
    for (auto* knob : { &positionKnob, &qKnob, &mixKnob })
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 20);
}

void WahComponent::resized()
{
    layoutFrame();
    const ScaledUnits u (lookAndFeel);
    const int m = u (5.0f), top = u (40.0f);
    // The row starts at 2 * m and leaves one m between neighbours: the position knob ends at 2 * m
    // + u.knob and the range slider starts at 3 * m + u.knob.
    positionKnob.setBounds (2 * m, top, u.knob, u.knob);
    rangeControl.setBounds (u.knob + m + 2 * m, top, u.wideWidth, u.wideHeight);
    qKnob.setBounds (u.wideWidth + 2 * m + 2 * m + u.knob, top, u.knob, u.knob);
    mixKnob.setBounds (u.wideWidth + 2 * m + 3 * m + 2 * u.knob, top, u.knob, u.knob);
}
} // namespace zu::gui
