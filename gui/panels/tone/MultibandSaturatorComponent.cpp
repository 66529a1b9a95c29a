/*
 * Builds the controls of a three-band saturator, binds them to parameters and lays them out in one
 * row. The constructor creates the knobs and the curve editor; setup later supplies the effect and
 * the store. The strip's reset and randomize callbacks act on the waveshaper curve, and the
 * wrapper installed by setup passes strip actions to the effect's transition fade, so a callback
 * can run later than the click that caused it. Parameter IDs are put together from the tables at
 * the top, so the order of those tables, of the knob pointers and of knobs() has to agree.
 */
#include "gui/panels/tone/MultibandSaturatorComponent.h"

#include "core/ParameterIds.h"
#include "dsp/MultibandSaturator.h"
#include "gui/widgets/LockToggle.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    // Plain pointers are enough here, because the table below fills them with string literals,
    // which last for the whole program.
    struct KnobSpec
    {
        const char* suffix;
        const char* name;
        const char* valueSuffix;
        const char* tooltip;
    };

    // The first column is the tail of a parameter ID, not display text; changing it changes which
    // parameter a knob is bound to.
    const std::array<KnobSpec, 4> bandKnobSpecs { {
        { "PreAsymmetry", "Asym", "", "Asymmetry - scales waveform halves before saturation.\n-1=negative bias, 0=symmetric, +1=positive bias. DC removal always on." },
        { "Saturation", "Saturation", " dB", "Saturation drive amount in dB - amplification before tanh clipping (-12 to +48 dB)" },
        { "Wet", "Wet", "", "Processed signal mix level - blend of saturated signal (0 to 1)" },
        { "Dry", "Dry", "", "Dry signal mix level - blend of clean signal (0 to 1)" },
    } };

    // These words go into parameter IDs, while bandTitles is only shown. Index 0 is the low band
    // in both.
    constexpr std::array<const char*, 3> bandWords { "Low", "Mid", "High" };
    constexpr std::array<const char*, 3> bandTitles { "low ", "mid ", "high " };

    // Band 1 with knob 2 gives "ampMidWet". Neither index is checked, so band must stay below 3
    // and knob below 4.
    juce::String bandParameterId (size_t band, size_t knob)
    {
        return juce::String ("amp") + bandWords[band] + bandKnobSpecs[knob].suffix;
    }

    // Shared by the crossover and the knobs, so an edit here moves them to other groups together.
    // The enable button has a shorter list of its own.
    const juce::StringArray saturatorControlTags { "global", "effects", "saturator", "tone" };

    // Layout numbers at scale 1.
    constexpr float edge = 4.0f, bandButton = 22.0f, bandMargin = 5.0f, bandTop = 40.0f, bandKnobTop = 20.0f;
    constexpr float crossoverWidth = 100.0f, crossoverHeight = 90.0f, bandKnob = 60.0f;
    // A band has room for its knobs: four of 60 plus five margins of 5 make 265 of 270. The type
    // group holds two: 2 * 60 + 3 * 5 = 135 of 140.
    constexpr float bandWidth = 270.0f, typeWidth = 140.0f, plotWidth = 90.0f, columnWidth = 120.0f;

    // Leaves range and value alone; the text box is set later, in configureControls.
    void styleBandKnob (zuRandomizableSlider& knobToStyle, const juce::String& name, const juce::String& valueSuffix, const juce::String& tooltip)
    {
        knobToStyle.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knobToStyle.setName (name);
        knobToStyle.setTextValueSuffix (valueSuffix);
        knobToStyle.setTooltip (tooltip);
    }

    // getDefaultValue is normalised to 0..1, so it is converted to the parameter's own units. An
    // unknown ID returns the fallback; callers pass the current value, which then stays as it is.
    double defaultOf (juce::AudioProcessorValueTreeState& store, const juce::String& id, double fallback)
    {
        auto* parameter = store.getParameter (id);
        return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getDefaultValue()) : fallback;
    }
} // namespace

MultibandSaturatorComponent::MultibandSaturatorComponent (zuCustomLookAndFeel* lf)
    : EffectPanelFrame (lf, { "amp", "saturator", true, zu::ids::amp::enabled }), crossoverKnob (addRangeSlider (zu::ids::amp::lowMidSplit, zu::ids::amp::midHighSplit))
{
    enableButton.setTooltip ("Enable/disable multiband saturator");
    // These callbacks add the curve to what the strip does. The random amount is ignored, since a
    // preset is either picked or not.
    getStrip()->setOnReset ([this]
                            { loadDefaultCurve(); });
    getStrip()->setOnRandomize ([this] (float)
                                { pickRandomCurve(); });

    crossoverKnob.setName ("Crossover");
    crossoverKnob.textValueSuffix = " Hz";
    crossoverKnob.numDecimalPlaces = 0;
    crossoverKnob.colourOuterSegments = true;
    crossoverKnob.setTooltip ("Crossover frequencies - low/mid and mid/high splits.\nGreen=low, Orange=mid, Blue=high");

    for (size_t b = 0; b < bands.size(); ++b)
    {
        auto& band = bands[b];
        band.group.setName ("minimal");
        band.group.setText (bandTitles[b]);
        addAndMakeVisible (band.group);

        std::array<zuRandomizableSlider*, 4> knobs {};
        for (size_t k = 0; k < bandKnobSpecs.size(); ++k)
        {
            const auto& spec = bandKnobSpecs[k];
            knobs[k] = &addSlider (bandParameterId (b, k));
            styleBandKnob (*knobs[k], spec.name, spec.valueSuffix, spec.tooltip);
        }
        // The indices are row numbers of bandKnobSpecs. knobs() returns the pointers in the same
        // order, which resetParametersToDefaults needs when it rebuilds the IDs from the index.
        band.asymKnob = knobs[0];
        band.saturationKnob = knobs[1];
        band.wetKnob = knobs[2];
        band.dryKnob = knobs[3];
    }

    typeGroup.setName ("minimal");
    typeGroup.setText ("type");
    addAndMakeVisible (typeGroup);
    // The two mixes lie outside the band table, so loops over the bands miss them and getKnobs
    // appends them by hand.
    satMixKnob = &addSlider (zu::ids::amp::satMix);
    styleBandKnob (*satMixKnob, "Sat", "", "Algebraic saturation mix (soft symmetric clipping)");
    wsMixKnob = &addSlider (zu::ids::amp::wsMix);
    styleBandKnob (*wsMixKnob, "WS", "", "Waveshaper curve mix - blend of drawable waveshaper curve");

    curveEditor = std::make_unique<WaveshaperCurveEditor> (lf);
    addAndMakeVisible (*curveEditor);

    // Comes last because configureControls and resized use the knob pointers and the curve editor
    // without null checks.
    finishConstruction();
}

// Stops the timer while this class's members still exist, so no tick can reach a partly destroyed
// panel.
MultibandSaturatorComponent::~MultibandSaturatorComponent()
{
    stopTimer();
}

std::vector<zuRandomizableSlider*> MultibandSaturatorComponent::getKnobs() const
{
    std::vector<zuRandomizableSlider*> knobs;
    for (const auto& band : bands)
        for (auto* knob : band.knobs())
            knobs.push_back (knob);
    knobs.push_back (satMixKnob);
    knobs.push_back (wsMixKnob);
    return knobs;
}

// The fade wrapper reads the saturator member when an action arrives, not when it is installed, so
// a later setup with another effect is picked up.
void MultibandSaturatorComponent::setup (dsp::MultibandSaturator* saturatorToEdit, juce::AudioProcessorValueTreeState* store)
{
    saturator = saturatorToEdit;
    setupFrame (saturatorToEdit, store);
    installFadeWrapper();
    if (saturator != nullptr)
        curveEditor->setCurve (&saturator->waveshaperCurve);
    // The store pointer is captured by value, so the store must outlive the editor's use of this
    // callback.
    curveEditor->holdEdit = [store]
    { return core::holdUserEdit (store); };
}

void MultibandSaturatorComponent::installFadeWrapper()
{
    getStrip()->setActionWrapper ([this] (zuRandomizationControlStrip::Action action)
                                  {
        // Without an effect there is no fade to wait for, so the action runs within the click.
        if (saturator == nullptr)
        {
            action();
            return;
        }
        // A fade already under way refuses the action, so a second click within one fade is dropped.
        // The action runs later on the message thread, when this panel may be gone.
        saturator->transitionFade.start ([safeThis = SafePointer<MultibandSaturatorComponent> (this), action = std::move (action)]
                                         {
                                             if (safeThis != nullptr)
                                                 action(); }); });
}

// Writes the effect's curve directly, so the editor must be refreshed afterwards to show it.
void MultibandSaturatorComponent::loadDefaultCurve()
{
    if (saturator == nullptr)
        return;
    saturator->waveshaperCurve.loadPreset (1);
    curveEditor->refreshFromCurve();
}

// Changes the preset box, not the curve itself. The notification is asynchronous, so listeners
// hear of the new preset after this returns.
void MultibandSaturatorComponent::pickRandomCurve()
{
    auto& combo = curveEditor->presetCombo;
    // A lock counts only when the box has both a lock map and a parameter ID; otherwise the box is
    // treated as unlocked.
    const bool locked = combo.lockMap != nullptr && combo.parameterID.isNotEmpty() && ! zu::isRandomizable (*combo.lockMap, combo.parameterID);
    if (locked || combo.getNumItems() == 0)
        return;
    // nextInt needs a positive bound, hence the check for an empty box. With 8 items it gives an
    // index from 0 to 7, which may be the current one.
    combo.setSelectedItemIndex (juce::Random::getSystemRandom().nextInt (combo.getNumItems()), juce::sendNotificationAsync);
}

void MultibandSaturatorComponent::resetParametersToDefaults()
{
    if (saturator == nullptr || parameterStore == nullptr)
        return;

    auto& store = *parameterStore;
    crossoverKnob.setMinValue (defaultOf (store, zu::ids::amp::lowMidSplit, crossoverKnob.getMinValue()), true);
    crossoverKnob.setMaxValue (defaultOf (store, zu::ids::amp::midHighSplit, crossoverKnob.getMaxValue()), true);
    // Synchronous notification tells the slider's listeners before setValue returns. A knob whose
    // parameter is missing keeps its value.
    for (size_t b = 0; b < bands.size(); ++b)
    {
        const auto knobs = bands[b].knobs();
        for (size_t k = 0; k < knobs.size(); ++k)
            if (auto* parameter = store.getParameter (bandParameterId (b, k)))
                knobs[k]->setValue (parameter->convertFrom0to1 (parameter->getDefaultValue()), juce::sendNotificationSync);
    }
}

void MultibandSaturatorComponent::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    // The frame stores both, gives the strip the registry and registers every bound control.
    EffectPanelFrame::setRandomizationContext (map, registry);
    if (map == nullptr || registry == nullptr)
        return;

    // Tone-stage tags: the panel's strip never reaches the enable switch, the tab's strip does.
    enableButton.groupTags = { "global", "tone" };
    // Assigned after the base call, so these tags replace whatever the controls had before.
    crossoverKnob.groupTags = saturatorControlTags;
    for (auto* knob : getKnobs())
        knob->groupTags = saturatorControlTags;

    curveEditor->setRandomizationContext (map);
    // The preset box belongs to the curve editor rather than to this panel's bound controls, so it
    // is registered separately.
    registry->addComboBox (&curveEditor->presetCombo);
}

void MultibandSaturatorComponent::configureControls()
{
    EffectPanelFrame::configureControls();
    // Follows the base call so that this text box size is the one that stays.
    for (auto* knob : getKnobs())
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 20);
}

void MultibandSaturatorComponent::resized()
{
    layoutFrame();

    const float s = lookAndFeel != nullptr ? lookAndFeel->uiScale : 1.0f;
    // Truncates: at scale 1.5 a margin of 5 becomes 7, not 7.5. Sizes are truncated one by one and
    // then added as integers.
    auto px = [s] (float k)
    { return static_cast<int> (k * s); };

    const int buttonSize = px (bandButton);
    enableButton.setBounds (px (edge), px (edge), buttonSize, buttonSize);
    if (auto* stripControl = getStrip())
        stripControl->setBounds (px (edge) + buttonSize + px (edge), px (edge), stripControl->getRequiredWidth(), buttonSize);

    const int y = px (bandTop), knobY = y + px (bandKnobTop), knobSize = px (bandKnob), m = px (bandMargin);
    crossoverKnob.setBounds (m, y, px (crossoverWidth), px (crossoverHeight));

    // At scale 1 the bands start at 105, 380 and 655, the type group at 930 and the curve editor
    // at 1075.
    int x = m + px (crossoverWidth);
    for (auto& band : bands)
    {
        band.group.setBounds (x, y, px (bandWidth), px (crossoverHeight));
        const auto knobs = band.knobs();
        for (size_t k = 0; k < knobs.size(); ++k)
        {
            const auto n = static_cast<int> (k);
            // At scale 1 the knobs start 5, 70, 135 and 200 into the group; the last ends at 260.
            knobs[k]->setBounds (x + n * knobSize + (n + 1) * m, knobY, knobSize, knobSize);
        }
        x += px (bandWidth) + m;
    }

    typeGroup.setBounds (x, y, px (typeWidth), px (crossoverHeight));
    satMixKnob->setBounds (x + m, knobY, knobSize, knobSize);
    wsMixKnob->setBounds (x + 2 * m + knobSize, knobY, knobSize, knobSize);
    curveEditor->setBounds (x + px (typeWidth) + m, y, px (plotWidth) + px (columnWidth), px (crossoverHeight));
}
} // namespace zu::gui
