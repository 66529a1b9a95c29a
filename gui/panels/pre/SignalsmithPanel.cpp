/*
 * Presents the spectral engine's seven settings as five knobs above two toggles and connects them
 * to plug-in parameters, without touching any audio object. attachParameters() binds the controls
 * to ids made of a prefix and a fixed suffix, and setRandomizationContext() gives the same
 * controls their ids, defaults and group tags and registers them. The two take the store
 * separately and keep no copy of it, so both must be given the same store and prefix. resized()
 * and getPreferredBounds() add up the same scaled pieces, so a layout change has to be made in
 * both.
 */
#include "gui/panels/pre/SignalsmithPanel.h"

#include "core/ParameterIds.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui::pitchshift
{
namespace
{
    namespace ps = ids::pitchShifter;

    // Truncates one measure at a time: at scale 1.25, 5 becomes 6 and 22 becomes 27. Sums must
    // therefore add scaled pieces, since scaling a total can give a different pixel count.
    int scaled (const zuCustomLookAndFeel* lf, float k)
    {
        return static_cast<int> (k * (lf != nullptr ? lf->uiScale : 1.0f));
    }

    template <typename Attachment, typename Control>
    void attach (std::unique_ptr<Attachment>& attachment, juce::AudioProcessorValueTreeState* store, const juce::String& id, Control& control)
    {
        // The old binding goes before the new one is made, so the control is not driven by two
        // parameters at once. With a null store or an unknown id it simply stays unbound.
        attachment.reset();
        if (store != nullptr && store->getParameter (id) != nullptr)
            attachment = std::make_unique<Attachment> (*store, id, control);
    }

    void styleKnob (zuRandomizableSlider& knob, const char* label, const char* tooltip)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setName (label);
        knob.setTooltip (tooltip);
    }

    void styleToggle (zuRandomizableButton& toggle, const char* text, const char* tooltip)
    {
        toggle.setButtonText (text);
        toggle.setTooltip (tooltip);
    }

    const juce::StringArray pageTags { "global", "pitchshifter", "pitchshifter-advanced" };
} // namespace

SignalsmithPanel::SignalsmithPanel (zuCustomLookAndFeel* lf)
    : lookAndFeel (lf)
{
    styleKnob (blockKnob, "Block", "Block size in samples (0 = use default preset)");
    styleKnob (intervalKnob, "Interval", "Interval size in samples (0 = use default preset)");
    styleToggle (splitComputationToggle, "split comp", "Split computation mode - spreads CPU load more evenly (adds latency). Use it when the host's blocks are shorter than 32 samples at 44.1/48 kHz, 128 at 88.2/96 kHz or 512 at 192 kHz, or with several voices, if the audio drops out");
    styleKnob (tonalityKnob, "Tonality", "Tonality limit - frequency threshold for preserving timbre.\n0 = disabled, normalized to sample rate");
    styleKnob (formantKnob, "Formant", "Formant factor - multiplier for formant shifting (1.0 = no change)");
    styleToggle (formantCompensationToggle, "form comp", "Formant compensation - compensate formants for pitch shift");
    styleKnob (formantBaseKnob, "Form Base", "Formant base frequency - fundamental frequency hint.\n0 = auto-detect, normalized to sample rate");

    // The list type is spelled out because knobs and toggles have different classes, from which no
    // common element type could be deduced.
    for (auto* control : std::initializer_list<juce::Component*> { &blockKnob, &intervalKnob, &splitComputationToggle, &tonalityKnob, &formantKnob, &formantCompensationToggle, &formantBaseKnob })
        addAndMakeVisible (*control);
}

SignalsmithPanel::~SignalsmithPanel()
{
    // The attachments are tied to the controls, so they are dropped while the controls still
    // exist.
    blockAttachment.reset();
    intervalAttachment.reset();
    splitComputationAttachment.reset();
    tonalityAttachment.reset();
    formantAttachment.reset();
    formantCompensationAttachment.reset();
    formantBaseAttachment.reset();
}

void SignalsmithPanel::attachParameters (juce::AudioProcessorValueTreeState* store, const juce::String& prefix)
{
    // Calling this again rebinds the page to the new store or prefix; a null store only releases
    // the bindings.
    attach (blockAttachment, store, prefix + ps::blockSamples, blockKnob);
    attach (intervalAttachment, store, prefix + ps::intervalSamples, intervalKnob);
    attach (splitComputationAttachment, store, prefix + ps::splitComputation, splitComputationToggle);
    attach (tonalityAttachment, store, prefix + ps::tonalityLimit, tonalityKnob);
    attach (formantAttachment, store, prefix + ps::formantFactor, formantKnob);
    attach (formantCompensationAttachment, store, prefix + ps::formantCompensate, formantCompensationToggle);
    attach (formantBaseAttachment, store, prefix + ps::formantBase, formantBaseKnob);
}

void SignalsmithPanel::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry, juce::AudioProcessorValueTreeState* store, const juce::String& prefix)
{
    // With one of the three missing nothing is wired, but bindings made by attachParameters() keep
    // working.
    if (map == nullptr || registry == nullptr || store == nullptr)
        return;

    // One generic lambda serves both control types. The branch has to be if constexpr, because
    // each side uses members and registry calls meant for one type, and a plain if would have to
    // compile both for each control.
    const auto wire = [&] (auto& control, const char* suffix)
    {
        control.lockMap = map;
        control.refreshRandomizableProperty();
        control.parameterID = prefix + suffix;
        control.refreshRandomizableProperty();
        control.groupTags = pageTags;
        auto* parameter = store->getParameter (control.parameterID);
        if constexpr (std::is_same_v<std::decay_t<decltype (control)>, zuRandomizableSlider>)
        {
            // An unknown id leaves the control's default untouched, yet the control is still
            // registered.
            if (parameter != nullptr)
                control.defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
            registry->addSlider (&control);
            // The text box takes its size from the scale at the time of this call; resized() sets
            // only the knob's bounds.
            control.setTextBoxStyle (juce::Slider::TextBoxBelow, false, scaled (lookAndFeel, 70.0f), scaled (lookAndFeel, 20.0f));
        }
        else
        {
            // A toggle's default stays normalised, so 0.5 is the threshold: 1.0 means on and 0.0
            // means off.
            if (parameter != nullptr)
                control.defaultState = parameter->getDefaultValue() >= 0.5f;
            registry->addButton (&control);
        }
    };
    wire (blockKnob, ps::blockSamples);
    wire (intervalKnob, ps::intervalSamples);
    wire (tonalityKnob, ps::tonalityLimit);
    wire (formantKnob, ps::formantFactor);
    wire (formantBaseKnob, ps::formantBase);
    wire (splitComputationToggle, ps::splitComputation);
    wire (formantCompensationToggle, ps::formantCompensate);
}

void SignalsmithPanel::setHostParameterMenuCallback (const HostParameterMenuCallback& callback)
{
    // The knobs share one type and fit a plain list; the toggles are of another class and are set
    // one by one.
    for (auto* knob : { &blockKnob, &intervalKnob, &tonalityKnob, &formantKnob, &formantBaseKnob })
        knob->setHostParameterMenuCallback (callback);
    splitComputationToggle.setHostParameterMenuCallback (callback);
    formantCompensationToggle.setHostParameterMenuCallback (callback);
}

juce::Rectangle<int> SignalsmithPanel::getPreferredBounds (const zuCustomLookAndFeel* lf)
{
    // At scale 1 this is 25 + 300 = 325 by 5 + 60 + 22 = 87. The width counts five gaps although
    // only four lie between the knobs, so 5 units stay free on the right.
    return { 0, 0, 5 * scaled (lf, 5.0f) + 5 * scaled (lf, 60.0f), scaled (lf, 5.0f) + scaled (lf, 60.0f) + scaled (lf, 22.0f) };
}

void SignalsmithPanel::resized()
{
    const int a = scaled (lookAndFeel, 60.0f);
    // Distance from one knob to the next, and also the top of the toggle row: at scale 1 the knobs
    // start at 0, 65, 130, 195 and 260, and the toggles at y 65.
    const int c = a + scaled (lookAndFeel, 5.0f);
    blockKnob.setBounds (0, 0, a, a);
    intervalKnob.setBounds (c, 0, a, a);
    tonalityKnob.setBounds (2 * c, 0, a, a);
    formantKnob.setBounds (3 * c, 0, a, a);
    formantBaseKnob.setBounds (4 * c, 0, a, a);
    const int toggleWidth = scaled (lookAndFeel, 100.0f), toggleHeight = scaled (lookAndFeel, 22.0f);
    splitComputationToggle.setBounds (0, c, toggleWidth, toggleHeight);
    // One gap after the first toggle: 5 + 100 = 105 at scale 1.
    formantCompensationToggle.setBounds (scaled (lookAndFeel, 5.0f) + toggleWidth, c, toggleWidth, toggleHeight);
}
} // namespace zu::gui::pitchshift
