/*
 * Builds a floating panel's knobs and toggles at run time and ties each to a plugin parameter
 * named prefix + suffix. Subclasses create controls in their constructors through addKnob and
 * addToggle. bindControls then attaches them, and setRandomizationContext follows, because it
 * builds parameter IDs and defaults from the prefix and store saved there. The control and suffix
 * vectors run in parallel, so index i must mean the same control in both.
 */
#include "gui/panels/pre/AdvancedParameterPanel.h"

#include "gui/panels/pre/ScaledUnits.h"
#include "gui/widgets/RandomizationManager.h"

namespace zu::gui
{
AdvancedParameterPanel::AdvancedParameterPanel (zuCustomLookAndFeel* lf, const juce::String& panelTitle, const juce::String& groupName)
    : zuAdvancedPanel (lf, panelTitle), group (groupName)
{
    strip.setLookAndFeelPointer (lookAndFeel);
    strip.setRandomizationGroups ({ group });
    strip.setOnReset ([this]
                      { resetControls(); });
    addAndMakeVisible (strip);
}

// Attachments refer to the controls they listen to, so they must go before ownedControls frees
// those controls.
AdvancedParameterPanel::~AdvancedParameterPanel()
{
    sliderAttachments.clear();
    buttonAttachments.clear();
}

// Returns a reference that subclasses keep as a member. It stays valid when ownedControls grows,
// since the vector moves only the unique_ptr and the knob itself stays on the heap. The pointer
// and suffix must be pushed together to keep the indices aligned.
zuRandomizableSlider& AdvancedParameterPanel::addKnob (const juce::String& suffix, const juce::String& textSuffix, const juce::String& name, const juce::String& tooltip)
{
    auto owned = std::make_unique<zuRandomizableSlider>();
    auto& knob = *owned;
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextValueSuffix (textSuffix);
    knob.setName (name);
    knob.setTooltip (tooltip);
    addAndMakeVisible (knob);
    sliders.push_back (&knob);
    sliderSuffixes.push_back (suffix);
    ownedControls.push_back (std::move (owned));
    return knob;
}

zuRandomizableButton& AdvancedParameterPanel::addToggle (const juce::String& suffix, const juce::String& text, const juce::String& tooltip)
{
    auto owned = std::make_unique<zuRandomizableButton>();
    auto& toggle = *owned;
    toggle.setButtonText (text);
    toggle.setTooltip (tooltip);
    toggle.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (toggle);
    toggles.push_back (&toggle);
    toggleSuffixes.push_back (suffix);
    ownedControls.push_back (std::move (owned));
    return toggle;
}

// Null both before a store is bound and when the store has no parameter of that ID; callers rely
// on this to skip a control.
juce::RangedAudioParameter* AdvancedParameterPanel::parameterFor (const juce::String& suffix) const
{
    return parameterStore != nullptr ? parameterStore->getParameter (prefix + suffix) : nullptr;
}

// Old attachments are dropped first, so a control is never tied to two parameters, and a null
// store leaves the controls unbound. Suffixes without a parameter are skipped, so an attachment's
// index need not match its control's index.
void AdvancedParameterPanel::bindControls (juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix)
{
    parameterStore = store;
    prefix = idPrefix;
    sliderAttachments.clear();
    buttonAttachments.clear();
    if (parameterStore == nullptr)
        return;

    for (size_t i = 0; i < sliders.size(); ++i)
        if (parameterFor (sliderSuffixes[i]) != nullptr)
            sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (*parameterStore, prefix + sliderSuffixes[i], *sliders[i]));
    for (size_t i = 0; i < toggles.size(); ++i)
        if (parameterFor (toggleSuffixes[i]) != nullptr)
            buttonAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (*parameterStore, prefix + toggleSuffixes[i], *toggles[i]));
}

void AdvancedParameterPanel::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    stateMap = map;
    randomizationManager = registry;
    // The strip gets its managers even when there is no map; the controls below need both.
    if (registry != nullptr)
    {
        strip.setRandomizationManager (registry);
        strip.setModulationManager (registry->getModulationManager());
    }
    if (map == nullptr || registry == nullptr)
        return;

    // "global" lets the editor's randomise reach an open panel; its reset leaves these settings to
    // the panel's own strip.
    const juce::StringArray tags { "global", group };
    for (size_t i = 0; i < sliders.size(); ++i)
    {
        auto& knob = *sliders[i];
        knob.lockMap = map;
        knob.parameterID = prefix + sliderSuffixes[i];
        knob.refreshRandomizableProperty();
        // getDefaultValue() is normalised to 0..1, while the knob works in the parameter's own
        // units, hence the conversion.
        if (auto* parameter = parameterFor (sliderSuffixes[i]))
            knob.defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        knob.groupTags = tags;
        knob.keptByGlobalReset = true;
    }
    for (size_t i = 0; i < toggles.size(); ++i)
    {
        auto& toggle = *toggles[i];
        toggle.lockMap = map;
        toggle.parameterID = prefix + toggleSuffixes[i];
        toggle.refreshRandomizableProperty();
        if (auto* parameter = parameterFor (toggleSuffixes[i]))
            toggle.defaultState = parameter->convertFrom0to1 (parameter->getDefaultValue()) >= 0.5f;
        toggle.groupTags = tags;
        toggle.keptByGlobalReset = true;
    }
    // Registration comes last, so the registry receives controls whose IDs, tags and defaults are
    // already filled in.
    for (auto* knob : sliders)
        registry->addSlider (knob);
    for (auto* toggle : toggles)
        registry->addButton (toggle);
}

// Synchronous notification lets the attachments write each parameter before this returns; with
// dontSendNotification only the display would change. Controls without a parameter keep their
// value.
void AdvancedParameterPanel::resetControls()
{
    if (parameterStore == nullptr)
        return;
    for (size_t i = 0; i < sliders.size(); ++i)
        if (auto* parameter = parameterFor (sliderSuffixes[i]))
            sliders[i]->setValue (parameter->convertFrom0to1 (parameter->getDefaultValue()), juce::sendNotificationSync);
    for (size_t i = 0; i < toggles.size(); ++i)
        if (auto* parameter = parameterFor (toggleSuffixes[i]))
            toggles[i]->setToggleState (parameter->getDefaultValue() > 0.5f, juce::sendNotificationSync);
}

void AdvancedParameterPanel::setSliderTextBoxes (int width, int height)
{
    for (auto* knob : sliders)
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, width, height);
}

// The product is cut to a whole pixel: a scale of 1.25 and a button size of 25 give 31.25, so 31.
// Without a look-and-feel the height is 24.
int AdvancedParameterPanel::stripHeight() const
{
    return lookAndFeel != nullptr ? static_cast<int> (lookAndFeel->uiScale * lookAndFeel->smallButtonSize) : 24;
}

// Subclasses must size themselves to match this sum. With units left unscaled and a strip of 24,
// the knob row starts at 5 + 10 + 24 = 39.
int AdvancedParameterPanel::layoutStrip()
{
    const ScaledUnits u (lookAndFeel);
    strip.setBounds (u (5.0f), 0, strip.getRequiredWidth(), stripHeight());
    return u (5.0f) + u (10.0f) + stripHeight();
}
} // namespace zu::gui
