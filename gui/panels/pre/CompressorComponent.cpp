/*
 * Fills an effect frame with the compressor's main knobs and auto make-up toggle, and creates the
 * advanced panel on request. One table holds the knobs' suffixes and texts; construction and reset
 * both index it, so its order must match knobs(). After setup has supplied the compressor, store
 * and prefix, edits reach the parameters through the controls' notifications, and the advanced
 * panel is bound to the same prefix.
 */
#include "gui/panels/pre/CompressorComponent.h"

#include "core/ParameterIds.h"
#include "dsp/Compressor.h"
#include "gui/panels/pre/CompressorAdvancedPanel.h"
#include "gui/panels/pre/ScaledUnits.h"

namespace zu::gui
{
namespace
{
    namespace compressorIds = zu::ids::compressor;

    // One row per knob: the parameter suffix, the unit shown after the value, and the name and
    // tooltip.
    struct KnobText
    {
        const char *suffix, *textSuffix, *name, *tooltip;
    };

    // In panel order, left to right.
    constexpr KnobText knobTexts[] {
        { compressorIds::threshold, " dB", "Threshold", "Threshold level above which compression is applied (-60 to 0 dB)" },
        { compressorIds::ratio, ":1", "Ratio", "Compression ratio - how much the signal is reduced above threshold (1:1 to 20:1)" },
        { compressorIds::attack, " ms", "Attack", "Attack time - how quickly compression is applied (0.1 to 100 ms)" },
        { compressorIds::release, " ms", "Release", "Release time - how quickly compression is released (10 to 1000 ms)" },
        { compressorIds::makeup, " dB", "Makeup", "Makeup gain to compensate for compression (-12 to 24 dB)" },
    };
} // namespace

// The index is not checked, so it must be a valid row of knobTexts, 0 to 4.
zuRandomizableSlider& CompressorComponent::addKnob (int index)
{
    const auto& text = knobTexts[index];
    auto& knob = addSlider (text.suffix);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextValueSuffix (text.textSuffix);
    knob.setName (text.name);
    knob.setTooltip (text.tooltip);
    return knob;
}

// The numbers passed to addKnob pair each reference with its table row; reordering the table means
// changing them and knobs() together.
CompressorComponent::CompressorComponent (zuCustomLookAndFeel* lf)
    : EffectPanelFrame (lf, { "compressor", "compressor", true, compressorIds::enabled, true, zu::zuExpandablePanelHost::below })
    , autoMakeup (addButton (compressorIds::autoMakeup))
    , threshold (addKnob (0))
    , ratio (addKnob (1))
    , attack (addKnob (2))
    , release (addKnob (3))
    , makeup (addKnob (4))
{
    autoMakeup.setButtonText ("auto makeup");
    autoMakeup.setTooltip ("Automatically adjust makeup gain based on compression amount");
    // The editor's reset of every panel leaves the compressor on or off; the strip's reset does not.
    enableButton.keptByGlobalReset = true;
    finishConstruction();
}

void CompressorComponent::setup (dsp::Compressor* compressorObject, juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix)
{
    compressor = compressorObject;
    setupFrame (compressorObject, store, idPrefix);
    repaint();
    // Read after setupFrame, so the host starts from the toggle's state once the frame has been
    // set up.
    advancedPanelHost->setPanelDisabled (! enableButton.getToggleState());
}

void CompressorComponent::resetParametersToDefaults()
{
    if (compressor == nullptr || parameterStore == nullptr)
        return;

    const auto parameter = [this] (const juce::String& suffix)
    { return parameterStore->getParameter (getParameterId (suffix)); };

    // Row i of the table describes knob i, so index 1 reads the ratio's default and sets the ratio
    // knob. Defaults are converted from 0..1 to the knob's units, and parameters absent from the
    // store are skipped.
    const auto row = knobs();
    for (size_t i = 0; i < row.size(); ++i)
        if (auto* p = parameter (knobTexts[i].suffix))
            row[i]->setValue (p->convertFrom0to1 (p->getDefaultValue()), juce::sendNotificationSync);
    if (auto* p = parameter (compressorIds::autoMakeup))
        autoMakeup.setToggleState (p->getDefaultValue() > 0.5f, juce::sendNotificationSync);
}

// The text box size is set after the frame's own configuration so that this size is the one that
// stays.
void CompressorComponent::configureControls()
{
    EffectPanelFrame::configureControls();
    for (auto* knob : knobs())
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 20);
}

// setup comes before setRandomizationContext because the latter needs the bound store and prefix
// to form IDs and defaults. The caller takes ownership of the panel.
std::unique_ptr<juce::Component> CompressorComponent::createAdvancedPanel()
{
    auto panel = std::make_unique<CompressorAdvancedPanel> (lookAndFeel);
    panel->setup (compressor, parameterStore, getParameterId ({}));
    panel->parameterRandomizableStates = parameterRandomizableStates;
    panel->setSliderTextBoxes (80, 20);
    panel->setRandomizationContext (stateMap, randomizationManager);
    return panel;
}

// Knobs step right by one margin plus one knob width. With unscaled units and a knob size of 60
// they start at 10, 75, 140, 205 and 270, and the toggle sits at y = 40 + 5 + 60 = 105, just below
// them.
void CompressorComponent::resized()
{
    layoutFrame();
    const ScaledUnits u (lookAndFeel);
    autoMakeup.setBounds (2 * u (5.0f) + u (10.0f), u (40.0f) + u (5.0f) + u.knob, u (100.0f), u.button);
    int x = 2 * u (5.0f);
    for (auto* knob : knobs())
    {
        knob->setBounds (x, u (40.0f), u.knob, u.knob);
        x += u (5.0f) + u.knob;
    }
}
} // namespace zu::gui
