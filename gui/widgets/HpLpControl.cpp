/*
 * Joins a two-ended cutoff knob and a resonance knob into one control over three parameters whose
 * IDs share a prefix. bind stores the parameter store and the prefix that the ID and parameter
 * lookups build on, so it belongs before configureControls, wireRandomization and resetToDefaults.
 * From then on values travel between knobs and parameters through the attachments, and a reset
 * moves the knobs rather than writing to the parameters. Pixel sizes come from the look-and-feel,
 * or are fixed when there is none.
 */
#include "gui/widgets/HpLpControl.h"

#include "core/ParameterIds.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu
{
namespace
{
    // The look-and-feel's knob and range-knob box, in pixels at its scale (60, 100 x 90 at 1).
    struct Metrics
    {
        int knob, rangeWidth, rangeHeight;
    };

    Metrics metricsOf (const zuCustomLookAndFeel* lf)
    {
        if (lf == nullptr)
            return { 60, 100, 90 };
        return { lf->scaled (lf->knobSize), lf->scaled (lf->wideKnobWidth), lf->scaled (lf->wideKnobHeight) };
    }

    // getDefaultValue is normalised to 0..1 while the knobs work in the parameter's own units,
    // hence the conversion.
    double defaultValueOf (const juce::RangedAudioParameter& parameter)
    {
        return parameter.convertFrom0to1 (parameter.getDefaultValue());
    }
} // namespace

HpLpControl::HpLpControl (zuCustomLookAndFeel* lf)
    : lookAndFeel (lf)
{
    hpLpKnob.setName ("HP/LP");
    hpLpKnob.textValueSuffix = " Hz";
    hpLpKnob.numDecimalPlaces = 0;
    hpLpKnob.setTooltip ("High-pass and low-pass filter frequencies");
    addAndMakeVisible (hpLpKnob);

    qKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    qKnob.setName ("Q");
    qKnob.setTooltip ("Filter resonance/Q factor");
    addAndMakeVisible (qKnob);
}

HpLpControl::~HpLpControl()
{
    rangeAttachment.reset();
    qAttachment.reset();
}

juce::RangedAudioParameter* HpLpControl::findParameter (const juce::String& suffix) const
{
    // Null before bind as well as for an unknown ID, so callers need only one check.
    return parameters != nullptr ? parameters->getParameter (getParameterId (suffix)) : nullptr;
}

void HpLpControl::bind (juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix)
{
    parameters = store;
    prefix = idPrefix;

    // The old attachments go first, so that a knob never has two at once and does not stay tied to
    // the old prefix when the new one has no such parameter.
    rangeAttachment.reset();
    qAttachment.reset();
    // One knob carries both cutoffs, so it is attached only when both parameters exist; a single
    // missing one leaves both ends unbound.
    if (findParameter (ids::hpLp::hpfFreq) != nullptr && findParameter (ids::hpLp::lpfFreq) != nullptr)
        rangeAttachment = std::make_unique<gui::TwoValueRotarySliderAttachment> (*parameters, getParameterId (ids::hpLp::hpfFreq), getParameterId (ids::hpLp::lpfFreq), hpLpKnob);
    if (findParameter (ids::hpLp::filterQ) != nullptr)
        qAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (*parameters, getParameterId (ids::hpLp::filterQ), qKnob);
}

void HpLpControl::resetToDefaults()
{
    if (parameters == nullptr)
        return;
    if (auto* low = findParameter (ids::hpLp::hpfFreq))
        hpLpKnob.setMinValue (defaultValueOf (*low), true);
    if (auto* high = findParameter (ids::hpLp::lpfFreq))
        hpLpKnob.setMaxValue (defaultValueOf (*high), true);
    // Notified synchronously, so an attached parameter has the new value by the time this returns.
    if (auto* q = findParameter (ids::hpLp::filterQ))
        qKnob.setValue (defaultValueOf (*q), juce::sendNotificationSync);
}

juce::Rectangle<int> HpLpControl::getPreferredSize (const zuCustomLookAndFeel* lf)
{
    const auto m = metricsOf (lf);
    // The same widths that resized lays out side by side: without a look-and-feel 60 + 100 by 90,
    // so 160 x 90.
    return { 0, 0, m.knob + m.rangeWidth, m.rangeHeight };
}

void HpLpControl::configureControls()
{
    hpLpKnob.lowParameterID = getParameterId (ids::hpLp::hpfFreq);
    hpLpKnob.randomizationKey = hpLpKnob.lowParameterID;
    hpLpKnob.refreshRandomizableProperty();
    qKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 20);
}

void HpLpControl::wireRandomization (RandomizableStateMap* map, RandomizationManager* registry, const juce::StringArray& tags)
{
    if (map == nullptr || registry == nullptr)
        return;

    // Both knobs keep their locks in the same map; they get a plain pointer to it, so it must
    // outlive their use of it.
    hpLpKnob.stateMap = map;
    qKnob.lockMap = map;
    hpLpKnob.refreshRandomizableProperty();
    qKnob.refreshRandomizableProperty();

    hpLpKnob.lowParameterID = getParameterId (ids::hpLp::hpfFreq);
    hpLpKnob.highParameterID = getParameterId (ids::hpLp::lpfFreq);
    // The lock of the pair is kept under its low ID.
    hpLpKnob.randomizationKey = hpLpKnob.lowParameterID;
    // Repeated because the refresh above ran before the IDs and the key were set.
    hpLpKnob.refreshRandomizableProperty();
    qKnob.parameterID = getParameterId (ids::hpLp::filterQ);
    qKnob.refreshRandomizableProperty();

    if (auto* q = findParameter (ids::hpLp::filterQ))
        qKnob.defaultValue = defaultValueOf (*q);
    if (auto* low = findParameter (ids::hpLp::hpfFreq))
        hpLpKnob.defaultMinValue = defaultValueOf (*low);
    if (auto* high = findParameter (ids::hpLp::lpfFreq))
        hpLpKnob.defaultMaxValue = defaultValueOf (*high);

    hpLpKnob.groupTags = tags;
    qKnob.groupTags = tags;
    registry->addTwoValueRotarySlider (&hpLpKnob);
    registry->addSlider (&qKnob);
}

void HpLpControl::resized()
{
    const auto m = metricsOf (lookAndFeel);
    hpLpKnob.setBounds (0, 0, m.rangeWidth, m.rangeHeight);
    // Q is square and aligned to the top: at scale 1 it starts at x = 100 and leaves 30 pixels
    // free below it.
    qKnob.setBounds (m.rangeWidth, 0, m.knob, m.knob);
}
} // namespace zu
