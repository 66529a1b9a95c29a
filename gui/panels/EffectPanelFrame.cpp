/*
 * Provides the common shell of an effect panel: group box, enable button, level meters, and
 * optional randomization strip and advanced-settings panel. The add functions create controls and
 * record each with its kind and parameter suffix in one list, and that list then drives binding,
 * resetting and wiring for randomization. Controls must be added before setupFrame, which attaches
 * the listed ones to the parameter store. setRandomizationContext should follow setupFrame,
 * because it reads the parameter defaults from that store. Meanwhile a 30 Hz timer carries the
 * effect's peak levels to the meters.
 */
#include "gui/panels/EffectPanelFrame.h"

#include "core/SettingsManager.h"
#include "dsp/EffectContract.h"
#include "gui/widgets/EmbeddedResources.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/TwoValueRotarySlider.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    // Truncates rather than rounds: a length of 22 at scale 1.25 is 27.5 and becomes 27. Sizes
    // that must match should go through the same calculation.
    int scaled (float s, float k)
    {
        return static_cast<int> (k * s);
    }

    // A silent peak of 0 gives the floor of -100 dB instead of minus infinity; a peak of 1.0 gives
    // 0 dB and 0.5 about -6 dB.
    float frameLevelInDecibels (float peak)
    {
        return juce::Decibels::gainToDecibels (peak, -100.0f);
    }

    // A null store and an unknown id both come back as null, so callers need one check for the two
    // cases.
    juce::RangedAudioParameter* findParameter (juce::AudioProcessorValueTreeState* store, const juce::String& id)
    {
        return store != nullptr ? store->getParameter (id) : nullptr;
    }

    // JUCE keeps the default normalised to 0..1, while the controls work in real units. On a
    // linear range of 20 to 220, a stored default of 0.5 becomes 120.
    double defaultValueOf (const juce::RangedAudioParameter& parameter)
    {
        return parameter.convertFrom0to1 (parameter.getDefaultValue());
    }

    // The item JUCE's combo-box attachment shows for the default, which spreads the items evenly
    // over the normalised range: the choice index for a choice, the matching item for an integer.
    int defaultItemIndex (const juce::RangedAudioParameter& parameter, const juce::ComboBox& box)
    {
        // With five items a default of 0.5 gives 0.5 * 4 = 2, the third item. The jmax turns the
        // -1 of an empty box into 0, so the index is never negative.
        return juce::roundToInt (parameter.getDefaultValue() * static_cast<float> (juce::jmax (0, box.getNumItems() - 1)));
    }
} // namespace

// Works out the rectangles from sizes alone and touches no component. Without a look-and-feel it
// falls back to scale 1, a 22 pixel button and a 60 pixel knob.
EffectPanelLayout EffectPanelLayout::compute (const zuCustomLookAndFeel* lf, int width, int height, int stripWidth, int stripHeight, int stripX)
{
    const float s = lf != nullptr ? lf->uiScale : 1.0f;
    const int b = scaled (s, lf != nullptr ? lf->smallButtonSize : 22.0f);
    const int knob = scaled (s, lf != nullptr ? lf->knobSize : 60.0f);

    EffectPanelLayout layout;
    layout.frame = { 0, 0, width, height };
    layout.enableButton = { scaled (s, margin) + scaled (s, gap), scaled (s, gap), b, b };
    // A negative stripX asks for the default place, one gap to the right of the enable button. Any
    // other value is used as it is, so the caller must pass it already scaled.
    const int x = stripX >= 0 ? stripX : layout.enableButton.getRight() + scaled (s, gap);
    layout.strip = { x, scaled (s, gap), stripWidth, stripHeight };
    layout.inputMeter = { scaled (s, margin), scaled (s, meterTop), scaled (s, meterWidth), knob };
    // Margin and meter width are truncated separately, exactly as for the input meter, so both
    // meters keep the same distance from their edges.
    layout.outputMeter = { width - scaled (s, margin) - scaled (s, meterWidth), scaled (s, meterTop), scaled (s, meterWidth), knob };
    // The inset runs from the frame's bottom right corner to the gear's top left corner, so
    // gearInset must be at least gearSize for the gear to stay inside.
    layout.gear = { width - scaled (s, gearInset), height - scaled (s, gearInset), scaled (s, gearSize), scaled (s, gearSize) };
    return layout;
}

EffectPanelFrame::EffectPanelFrame (zuCustomLookAndFeel* lf, Description desc)
    : lookAndFeel (lf), description (std::move (desc))
{
    // The rendered frame is kept as an image, so it can be drawn again without repainting every
    // child. updateOpacity() later rebuilds this cache when the pixel format has to change.
    setBufferedToImage (true);
    enableButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    groupFrame.setText (description.title);
    groupFrame.setTextLabelPosition (juce::Justification::centred);
    // Added before the other children, so it lies beneath them; added later, its background would
    // cover them.
    addAndMakeVisible (groupFrame);

    // The attachment also clicks it, so the overlay follows automation, presets and slot recalls.
    enableButton.setTooltip ("Enable/disable " + description.title);
    enableButton.onClick = [this]
    { enableButtonClicked(); };
    if (description.withEnableButton)
    {
        addAndMakeVisible (enableButton);
        // The button is a member and is not created by add(), so it is entered in the list by
        // hand. That entry is what gets it attached, reset and wired like the panel's own
        // controls.
        controls.push_back ({ Kind::button, &enableButton, description.enableId, {} });
    }

    if (description.withStrip)
    {
        strip = std::make_unique<zuRandomizationControlStrip>();
        strip->setLookAndFeelPointer (lookAndFeel);
        // An initial group taken from the description; setupFrame and setRandomizationContext
        // replace it with getGroup().
        strip->setRandomizationGroups ({ description.groupWord });
        addAndMakeVisible (*strip);
    }

    if (description.withAdvancedPanel)
    {
        gearButton = std::make_unique<SvgIconButton> ("Advanced settings");
        const auto gear = getEmbeddedResource ("gear.svg");
        if (gear.data != nullptr)
            gearButton->setSvg (juce::String::fromUTF8 (gear.data, static_cast<int> (gear.size)));
        if (lookAndFeel != nullptr)
        {
            gearButton->normalColour = lookAndFeel->textColour;
            gearButton->highlightColour = lookAndFeel->randomizableColour;
        }
        gearButton->setTooltip ("Advanced settings");
        gearButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        gearButton->setSize (20, 20);
        gearButton->onClick = [this]
        { advancedSettingsClicked(); };
        addAndMakeVisible (*gearButton);
        advancedPanelHost = std::make_unique<zu::zuExpandablePanelHost> (*this, lookAndFeel, description.advancedPanelSide);
    }

    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);
    // The timer starts before there is an effect to read; timerCallback returns early until
    // setupFrame has supplied one.
    startTimerHz (30);
}

// paintOverChildren reads the toggle state directly, so a repaint is enough to add or remove the
// overlay. The advanced panel has to be told separately, with the state inverted: button off means
// panel disabled.
void EffectPanelFrame::enableButtonClicked()
{
    repaint();
    if (advancedPanelHost != nullptr)
        advancedPanelHost->setPanelDisabled (! enableButton.getToggleState());
}

// Works as a toggle: a click while the panel is showing hides it, and the next click builds a new
// one through createAdvancedPanel(). Nothing opens before setupFrame has supplied both effect and
// store, or when the factory returns null.
void EffectPanelFrame::advancedSettingsClicked()
{
    if (effect == nullptr || parameterStore == nullptr || advancedPanelHost == nullptr)
        return;
    if (advancedPanelHost->isShowing())
    {
        advancedPanelHost->hidePanel();
        return;
    }

    auto panel = createAdvancedPanel();
    if (panel == nullptr)
        return;
    // Must come before the std::move below, which leaves the local pointer null.
    if (getHostParameterMenuCallback())
        installHostParameterMenuCallback (*panel, getHostParameterMenuCallback());
    advancedPanelHost->showPanel (std::move (panel));
    // enableButtonClicked only reports changes, so a newly opened panel has to be given the
    // current state here.
    advancedPanelHost->setPanelDisabled (! enableButton.getToggleState());
}

// JUCE calls resized() for a change of size but not for a pure move, so the advanced panel is
// placed again here; layoutFrame() does it after a new layout.
void EffectPanelFrame::moved()
{
    if (advancedPanelHost != nullptr)
        advancedPanelHost->layoutPanel();
}

// Tears down in dependency order. The timer stops first so no tick meets a half-destroyed frame,
// then the panel host goes, since it was built on this frame. The attachments are released while
// the controls they refer to still exist, whatever order the members are declared in.
EffectPanelFrame::~EffectPanelFrame()
{
    stopTimer();
    advancedPanelHost.reset();
    sliderAttachments.clear();
    buttonAttachments.clear();
    comboAttachments.clear();
    rangeAttachments.clear();
}

// The frame owns the new control and hands back a reference for further setup. The reference stays
// valid when ownedControls grows, because the vector moves the unique_ptrs and not the controls.
// The kind must match ControlType: later code picks its static_cast by kind alone, with no check
// at run time.
template <typename ControlType>
ControlType& EffectPanelFrame::add (Kind kind, const juce::String& suffix, const juce::String& highSuffix)
{
    auto owned = std::make_unique<ControlType>();
    auto& control = *owned;
    addAndMakeVisible (control);
    controls.push_back ({ kind, &control, suffix, highSuffix });
    ownedControls.push_back (std::move (owned));
    return control;
}

zuRandomizableSlider& EffectPanelFrame::addSlider (const juce::String& suffix)
{
    return add<zuRandomizableSlider> (Kind::slider, suffix);
}

zuRandomizableSlider& EffectPanelFrame::addKnob (const juce::String& suffix, const juce::String& label, const juce::String& tooltip, const juce::String& valueSuffix)
{
    auto& knob = addSlider (suffix);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setName (label);
    knob.setTooltip (tooltip);
    knob.setTextValueSuffix (valueSuffix);
    return knob;
}

zuRandomizableComboBox& EffectPanelFrame::addComboBox (const juce::String& suffix)
{
    return add<zuRandomizableComboBox> (Kind::combo, suffix);
}

zuRandomizableButton& EffectPanelFrame::addButton (const juce::String& suffix)
{
    auto& button = add<zuRandomizableButton> (Kind::button, suffix);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    return button;
}

// One control edits two parameters. The low suffix takes the ordinary suffix slot of the list
// entry, so code that handles just one id works with the low end.
TwoValueRotarySlider& EffectPanelFrame::addRangeSlider (const juce::String& lowSuffix, const juce::String& highSuffix)
{
    return add<TwoValueRotarySlider> (Kind::range, lowSuffix, highSuffix);
}

// Call this after the last control is added. Controls added after the base constructor lie above
// the meters, and this lifts the meters back to the top; false keeps them from taking keyboard
// focus.
void EffectPanelFrame::finishConstruction()
{
    inputMeter.toFront (false);
    outputMeter.toFront (false);
}

// Can be called again with another effect or store: old attachments are dropped before new ones
// are made, so no control ends up with two. A null store leaves the controls unattached.
void EffectPanelFrame::setupFrame (dsp::EffectContract* effectObject, juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix)
{
    effect = effectObject;
    parameterStore = store;
    prefix = idPrefix;

    if (strip != nullptr)
    {
        // The lambda reads the effect member when a strip action runs, not when it is installed,
        // so it follows a later change of effect.
        strip->setActionWrapper ([this] (zuRandomizationControlStrip::Action action)
                                 {
                                     // The effect dips to dry and fades back in while the new values land.
                                     if (effect != nullptr)
                                         effect->enableCrossfade.restartRequested.exchange (true);
                                     // The action runs even without an effect. With one, the
                                     // restart flag is raised first, so the request is already in
                                     // place when the values change.
                                     action(); });
        strip->setRandomizationGroups ({ getGroup() });
    }

    sliderAttachments.clear();
    buttonAttachments.clear();
    comboAttachments.clear();
    rangeAttachments.clear();
    if (parameterStore != nullptr)
        for (const auto& control : controls)
            bind (control);
}

// A control whose parameter is not in the store is skipped and stays unattached, so a panel may
// list controls that a given store lacks.
void EffectPanelFrame::bind (const Control& control)
{
    auto& store = *parameterStore;
    const auto id = getParameterId (control.suffix);
    if (store.getParameter (id) == nullptr)
        return;

    switch (control.kind)
    {
        case Kind::slider:
            sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (store, id, *static_cast<juce::Slider*> (control.component)));
            break;
        case Kind::button:
            buttonAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (store, id, *static_cast<juce::Button*> (control.component)));
            break;
        case Kind::combo:
            comboAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (store, id, *static_cast<juce::ComboBox*> (control.component)));
            break;
        case Kind::range:
            // Attached only when the high parameter exists too, as the attachment needs both ends.
            if (store.getParameter (getParameterId (control.highSuffix)) != nullptr)
                rangeAttachments.push_back (std::make_unique<TwoValueRotarySliderAttachment> (store, id, getParameterId (control.highSuffix), *static_cast<TwoValueRotarySlider*> (control.component)));
            break;
    }
}

void EffectPanelFrame::randomizeParameters (float amount)
{
    if (randomizationManager != nullptr)
        randomizationManager->randomizeGroups (getRandomizationGroups(), amount);
}

juce::StringArray EffectPanelFrame::getRandomizationGroups() const
{
    // wire() tags the controls with the same two names, so a change here has to be matched there.
    return { "global", getGroup() };
}

void EffectPanelFrame::resetParametersToDefaults()
{
    if (parameterStore == nullptr)
        return;
    for (const auto& control : controls)
        resetToDefault (control);
}

// Sets the control rather than the parameter and notifies synchronously, so an attached parameter
// has followed by the time the call returns. Sliders and ranges take the default in real units,
// while buttons and combo boxes work from the normalised one.
void EffectPanelFrame::resetToDefault (const Control& control)
{
    auto* parameter = findParameter (parameterStore, getParameterId (control.suffix));
    if (parameter == nullptr)
        return;

    const auto value = defaultValueOf (*parameter);
    switch (control.kind)
    {
        case Kind::slider:
            static_cast<juce::Slider*> (control.component)->setValue (value, juce::sendNotificationSync);
            break;
        case Kind::button:
            static_cast<juce::Button*> (control.component)->setToggleState (parameter->getDefaultValue() > 0.5f, juce::sendNotificationSync);
            break;
        case Kind::combo:
        {
            auto* box = static_cast<juce::ComboBox*> (control.component);
            box->setSelectedItemIndex (defaultItemIndex (*parameter, *box), juce::sendNotificationSync);
            break;
        }
        case Kind::range:
        {
            auto* range = static_cast<TwoValueRotarySlider*> (control.component);
            range->setMinValue (value, true);
            // Without a high parameter the upper value is left as it was.
            if (auto* high = findParameter (parameterStore, getParameterId (control.highSuffix)))
                range->setMaxValue (defaultValueOf (*high), true);
            break;
        }
    }
}

// Passes each slider and button to its hook along with its full parameter id. Combo boxes and
// range sliders have no hook and are passed over.
void EffectPanelFrame::configureControls()
{
    for (const auto& control : controls)
    {
        if (control.kind == Kind::slider)
            sliderParameterHook (*static_cast<zuRandomizableSlider*> (control.component), getParameterId (control.suffix));
        else if (control.kind == Kind::button)
            buttonParameterHook (*static_cast<juce::Button*> (control.component), getParameterId (control.suffix));
    }
}

void EffectPanelFrame::setModulationManager (modulation::zuModulationManager* manager)
{
    RandomizableEffectComponent::setModulationManager (manager);
    // A null manager goes to the base class but not to the strip, which keeps the one it has.
    if (strip != nullptr && manager != nullptr)
        strip->setModulationManager (manager);
}

void EffectPanelFrame::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    // The base call comes first because wire() uses stateMap and dereferences
    // randomizationManager, neither of which is set in this function itself. If either argument is
    // null, the controls are left unwired.
    RandomizableEffectComponent::setRandomizationContext (map, registry);
    if (map == nullptr || registry == nullptr)
        return;

    if (strip != nullptr)
    {
        connectStrip (*registry);
        strip->setRandomizationGroups ({ getGroup() });
    }

    for (const auto& control : controls)
        wire (control);
}

void EffectPanelFrame::connectStrip (RandomizationManager& registry)
{
    strip->setRandomizationManager (&registry);
    // The strip takes whatever modulation manager the registry holds at this moment, null
    // included.
    strip->setModulationManager (registry.getModulationManager());
}

void EffectPanelFrame::wireSlider (zuRandomizableSlider& slider, const juce::String& id, const juce::StringArray& tags)
{
    slider.lockMap = stateMap;
    slider.parameterID = id;
    // The refresh takes no arguments, so the lock map and id must already be on the slider.
    // Buttons and combo boxes below follow the same order.
    slider.refreshRandomizableProperty();
    if (auto* parameter = findParameter (parameterStore, id))
        slider.defaultValue = defaultValueOf (*parameter);
    slider.groupTags = tags;
    randomizationManager->addSlider (&slider);
}

// Gives each control its lock map, id, default and group tags, then registers it with the
// randomization manager. When the parameter is not found the control keeps the default it already
// had, but it is registered all the same.
void EffectPanelFrame::wire (const Control& control)
{
    const juce::StringArray tags { "global", getGroup() };
    const auto id = getParameterId (control.suffix);
    auto* parameter = findParameter (parameterStore, id);

    switch (control.kind)
    {
        case Kind::slider:
            wireSlider (*static_cast<zuRandomizableSlider*> (control.component), id, tags);
            break;
        case Kind::button:
        {
            auto& button = *static_cast<zuRandomizableButton*> (control.component);
            button.lockMap = stateMap;
            button.parameterID = id;
            button.refreshRandomizableProperty();
            // An on/off parameter has a default of 0 or 1, and the 0.5 threshold turns that into a
            // bool.
            if (parameter != nullptr)
                button.defaultState = defaultValueOf (*parameter) >= 0.5;
            button.groupTags = tags;
            randomizationManager->addButton (&button);
            break;
        }
        case Kind::combo:
        {
            auto& combo = *static_cast<zuRandomizableComboBox*> (control.component);
            combo.lockMap = stateMap;
            combo.parameterID = id;
            combo.updateRandomizableProperty();
            // The index is turned into an item id, since JUCE ids are chosen by the caller and
            // need not equal positions: with ids 1 to 5, index 2 gives id 3. The box must be
            // filled before this runs, because the index depends on the number of items.
            if (parameter != nullptr)
                combo.defaultItemId = combo.getItemId (defaultItemIndex (*parameter, combo));
            combo.groupTags = tags;
            randomizationManager->addComboBox (&combo);
            break;
        }
        case Kind::range:
        {
            auto& range = *static_cast<TwoValueRotarySlider*> (control.component);
            range.stateMap = stateMap;
            range.lowParameterID = id;
            range.highParameterID = getParameterId (control.highSuffix);
            // Both ends share one key, the low parameter's id, so the pair is handled as one unit.
            range.randomizationKey = id;
            if (parameter != nullptr)
                range.defaultMinValue = defaultValueOf (*parameter);
            if (auto* high = findParameter (parameterStore, range.highParameterID))
                range.defaultMaxValue = defaultValueOf (*high);
            range.groupTags = tags;
            randomizationManager->addTwoValueRotarySlider (&range);
            break;
        }
    }
}

void EffectPanelFrame::timerCallback()
{
    if (effect == nullptr)
        return;

    const bool display = zu::SettingsManager::getInstance().getDisplaySignalLevels();
    // The flag tells the effect whether levels are wanted. It is sent on every tick, so a changed
    // setting takes effect within about 33 ms without a listener.
    effect->meteringEnabled.exchange (display);
    inputMeter.setVisible (display);
    outputMeter.setVisible (display);
    if (! display)
        return;

    // Relaxed loads are enough: each peak is a single number for display, and no other data is
    // read on the strength of it.
    inputMeter.setLevel (frameLevelInDecibels (effect->inputPeak.load (std::memory_order_relaxed)));
    outputMeter.setLevel (frameLevelInDecibels (effect->outputPeak.load (std::memory_order_relaxed)));
}

// Runs after the children have painted, so the overlay dims them as well. A frame without an
// enable button never gets it, whatever the unused button's state.
void EffectPanelFrame::paintOverChildren (juce::Graphics& g)
{
    if (description.withEnableButton && ! enableButton.getToggleState() && lookAndFeel != nullptr)
        lookAndFeel->drawDisabledOverlay (g, getLocalBounds());
}

// Places the shared parts and returns the rectangles, so a derived panel can arrange its own
// controls around them. Negative stripX values keep the meaning they have in compute().
EffectPanelLayout EffectPanelFrame::layoutFrame (int stripX)
{
    const int stripWidth = strip != nullptr ? strip->getRequiredWidth() : 0;
    // The same truncated product as the enable button's size in compute(), so strip and button
    // come out equally high when a look-and-feel is set.
    const int stripHeight = lookAndFeel != nullptr ? static_cast<int> (lookAndFeel->uiScale * lookAndFeel->smallButtonSize) : 24;
    const auto layout = EffectPanelLayout::compute (lookAndFeel, getWidth(), getHeight(), stripWidth, stripHeight, stripX);

    groupFrame.setBounds (layout.frame);
    enableButton.setBounds (layout.enableButton);
    if (strip != nullptr)
        strip->setBounds (layout.strip);
    inputMeter.setBounds (layout.inputMeter);
    outputMeter.setBounds (layout.outputMeter);
    if (gearButton != nullptr)
        gearButton->setBounds (layout.gear);
    if (advancedPanelHost != nullptr)
        advancedPanelHost->layoutPanel();
    // Has to follow the setBounds calls, because it compares the group box's bounds with the
    // frame's.
    updateOpacity();
    return layout;
}

void EffectPanelFrame::updateOpacity()
{
    // Drawn by our look-and-feel over an opaque background, the group box covers every pixel of
    // the frame: nothing beneath it need be painted when a knob repaints, and the cached image is
    // RGB, copied to the screen instead of blended.
    const auto* drawing = dynamic_cast<const zuCustomLookAndFeel*> (&groupFrame.getLookAndFeel());
    // Every condition must hold. JUCE skips painting what lies behind an opaque component, so if
    // the box left any pixel uncovered, stale content would show there. A foreign look-and-feel
    // makes the cast null and so counts as not opaque.
    const auto opaque = drawing != nullptr && drawing->groupBkgColour.isOpaque() && groupFrame.isVisible()
                        && groupFrame.getBounds() == getLocalBounds() && ! groupFrame.getName().contains ("minimal");
    // Most layouts change nothing here, and returning early keeps the cached image.
    if (opaque == isOpaque())
        return;
    setOpaque (opaque);
    // The cache keeps the pixel format it was made with, which must follow the opacity.
    setBufferedToImage (false);
    // Turning buffering off first is essential: asking for true while a cache exists would keep
    // the old one and its format.
    setBufferedToImage (true);
    repaint();
}
} // namespace zu::gui
