/*
 * Puts the cabinet's filter controls on the shared frame and reaches its 33 voicing parameters
 * without needing their knobs. setup() stores the cabinet and routes the strip's actions through
 * the cabinet's fade; setRandomizationContext() then tags the controls and registers a custom
 * target whose callbacks write to the parameters. The advanced panel is created on request from
 * the same cabinet, store and randomization context, so those have to be set beforehand. The
 * target captures this object and is therefore removed in the destructor, and also before a new
 * one is registered.
 */
#include "gui/panels/tone/CabSimulator2Component.h"

#include "core/ParameterIds.h"
#include "dsp/CabSimulator2.h"
#include "gui/panels/tone/CabSimulator2AdvancedPanel.h"
#include "gui/widgets/LockToggle.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    const juce::StringArray controlTags { "global", "cabsim2", "effects", "tone" };
    // The same tags as the knobs of the advanced panel carry, so the target and those knobs belong
    // to the same groups. Unlike the controls above, neither is in "effects".
    const juce::StringArray targetTags { "global", "cabsim2-advanced", "cabsim2", "tone" };

    // Layout numbers at scale 1. The gear's column scales like the rest: unscaled, the gear (which
    // sits at a scaled distance from the right edge) would cover the Volume knob above scale 1.
    constexpr float margin = 5.0f, knobSide = 60.0f, knobTop = 35.0f, slopeWidth = 70.0f, slopeHeight = 24.0f;
    constexpr float meterTop = 40.0f, meterWidth = 3.0f, gearRight = 35.0f, gearBottom = 30.0f, gearSize = 20.0f;
    constexpr float textBoxWidth = 50.0f, textBoxHeight = 20.0f;
    constexpr float gearColumn = 45.0f;

    void styleKnob (zuRandomizableSlider& k, const juce::String& name, const juce::String& valueSuffix, const juce::String& tooltip)
    {
        k.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        k.setName (name);
        k.setTextValueSuffix (valueSuffix);
        k.setTooltip (tooltip);
    }

    void fillSlopeItems (zuRandomizableComboBox& combo, const juce::String& tooltip)
    {
        // Item IDs start at 1 because a combo box uses 0 for no selection, so "48dB" is ID 3.
        combo.addItemList ({ "12dB", "24dB", "48dB", "96dB" }, 1);
        combo.setTooltip (tooltip);
    }

    // The choice's default as an item id, ids 1..4 for the four slopes.
    int defaultSlopeItem (const juce::RangedAudioParameter& parameter)
    {
        // The default comes as 0 to 1 over four choices, so three steps span it, and the half
        // rounds to the nearest. For the second choice, 1/3 * 3 + 0.5 = 1.5 truncates to 1, and
        // adding one gives item 2, "24dB".
        return static_cast<int> (parameter.getDefaultValue() * 3.0f + 0.5f) + 1;
    }
} // namespace

CabSimulator2Component::CabSimulator2Component (zuCustomLookAndFeel* lf)
    : EffectPanelFrame (lf, { "cab sim", "cabsim2", true, zu::ids::cab::enabled, true, zu::zuExpandablePanelHost::right }), hpFreqKnob (addSlider (zu::ids::cab::hpFreq)), hpQKnob (addSlider (zu::ids::cab::hpQ)), hpSlopeCombo (addComboBox (zu::ids::cab::hpCascade)), lpFreqKnob (addSlider (zu::ids::cab::lpFreq)), lpQKnob (addSlider (zu::ids::cab::lpQ)), lpSlopeCombo (addComboBox (zu::ids::cab::lpCascade)), volumeKnob (addSlider (zu::ids::cab::volume))
{
    enableButton.setToggleState (false, juce::dontSendNotification);
    enableButton.setTooltip ("Enable/disable IIR cabinet simulator 2");
    gearButton->setTooltip ("Advanced EQ settings (Low Shelf, Peaks, High Shelf)");

    styleKnob (hpFreqKnob, "HP Freq", " Hz", "High-pass filter cutoff frequency (24dB/oct) - removes sub frequencies");
    styleKnob (hpQKnob, "HP Q", "", "High-pass filter Q - resonance at cutoff");
    fillSlopeItems (hpSlopeCombo, "High-pass filter slope (dB/octave)");
    styleKnob (lpFreqKnob, "LP Freq", " Hz", "Low-pass filter cutoff frequency (24dB/oct) - speaker roll-off");
    styleKnob (lpQKnob, "LP Q", "", "Low-pass filter Q - resonance at cutoff");
    fillSlopeItems (lpSlopeCombo, "Low-pass filter slope (dB/octave)");
    styleKnob (volumeKnob, "Volume", " dB", "Output volume");

    finishConstruction();
}

CabSimulator2Component::~CabSimulator2Component()
{
    // The timer stops first, so that no callback reaches a panel that is being taken apart; the
    // target goes next because its callbacks hold a plain pointer to this panel.
    stopTimer();
    removeCustomTarget();
}

void CabSimulator2Component::setup (dsp::CabSimulator2* cabinetToEdit, juce::AudioProcessorValueTreeState* store)
{
    cabinet = cabinetToEdit;
    setupFrame (cabinetToEdit, store);
    getStrip()->setActionWrapper ([this] (zuRandomizationControlStrip::Action action)
                                  {
        // Checked when the action is run, not when the wrapper is set. Without a cabinet there is
        // no fade to wait for, so the action runs at once.
        if (cabinet == nullptr)
        {
            action();
            return;
        }
        // Refused while a fade runs; the action lands later on the message thread, so it checks
        // that the panel still exists.
        cabinet->transitionFade.start ([safeThis = SafePointer<CabSimulator2Component> (this), action = std::move (action)]
                                       {
                                           if (safeThis != nullptr)
                                               action(); }); });
}

float CabSimulator2Component::scale() const noexcept
{
    return lookAndFeel != nullptr ? lookAndFeel->uiScale : 1.0f;
}

juce::Rectangle<int> CabSimulator2Component::getPreferredBounds() const
{
    const float s = scale();
    auto px = [s] (float k)
    { return static_cast<int> (k * s); };
    // At scale 1 this is 2 * 5 + 5 * 60 + 4 * 5 + 2 * 70 + 45 = 515, and the height is 10 + 60 +
    // 35 = 105. The half margin is an integer division, as in resized(), so both must change
    // together. The Volume knob then ends at 468 and the gear starts at 480.
    const int w = (px (margin) / 2) * 5 + 5 * px (knobSide) + 4 * px (margin) + 2 * px (slopeWidth) + px (gearColumn);
    const int h = px (10.0f) + px (knobSide) + px (knobTop);
    return { 0, 0, w, h };
}

void CabSimulator2Component::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    EffectPanelFrame::setRandomizationContext (map, registry);
    if (map == nullptr || registry == nullptr)
        return;

    // Set after the base class call, so these tags are the ones that stand.
    for (auto* knob : { &hpFreqKnob, &hpQKnob, &lpFreqKnob, &lpQKnob, &volumeKnob })
        knob->groupTags = controlTags;
    for (auto* combo : { &hpSlopeCombo, &lpSlopeCombo })
    {
        combo->groupTags = controlTags;
        // The lookup uses the combo's own parameter ID; when no parameter is found, the combo
        // keeps its earlier default item.
        if (auto* parameter = parameterStore != nullptr ? parameterStore->getParameter (combo->parameterID) : nullptr)
            combo->defaultItemId = defaultSlopeItem (*parameter);
    }
    // "global" only: neither this panel's strip nor the Tone tab's switches the cabinet on or off.
    enableButton.groupTags = { "global" };

    // Without this a second call would overwrite the ID of the first target, which could then no
    // longer be removed and would be registered twice.
    removeCustomTarget();
    targetRegistry = registry;
    customTargetId = registry->addCustomTarget (
        targetTags,
        [this]
        { return parameterStore != nullptr; },
        [this] (float amount)
        { randomizeAdvancedParameters (amount); },
        [this]
        { resetAdvancedParameters(); });
}

void CabSimulator2Component::removeCustomTarget()
{
    // ID 0 means no target is registered, which makes repeated calls harmless. The registry that
    // issued the ID is remembered separately, so removal goes to it even if the panel has since
    // been given another one.
    if (targetRegistry != nullptr && customTargetId != 0)
        targetRegistry->removeCustomTarget (customTargetId);
    customTargetId = 0;
}

void CabSimulator2Component::randomizeAdvancedParameters (float amount)
{
    if (parameterStore == nullptr)
        return;

    juce::Random random (juce::Random::getSystemRandom().nextInt64());
    for (const auto& id : CabSimulator2AdvancedPanel::getParameterIds())
    {
        // Parameters locked against randomization keep their value; without a state map there are
        // no locks to ask, and the whole list is changed.
        if (stateMap != nullptr && ! zu::isRandomizable (*stateMap, id))
            continue;
        auto* parameter = parameterStore->getParameter (id);
        if (parameter == nullptr)
            continue;
        // Blends a random value with the current one, both on the 0 to 1 scale. With amount 0.25,
        // a draw of 0.4 and a current value of 0.8 the result is 0.1 + 0.6 = 0.7. Amount 0 keeps
        // the value and 1 replaces it; an amount within 0 to 1 keeps the result in range.
        core::setParameterAsGesture (*parameter, random.nextFloat() * amount + (1.0f - amount) * parameter->getValue());
    }
}

void CabSimulator2Component::resetAdvancedParameters()
{
    if (parameterStore == nullptr)
        return;
    // Both sides are on the 0 to 1 scale, so no conversion is needed here. The reset does not
    // consult the state map, so locked parameters return to their defaults too.
    for (const auto& id : CabSimulator2AdvancedPanel::getParameterIds())
        if (auto* parameter = parameterStore->getParameter (id))
            core::setParameterAsGesture (*parameter, parameter->getDefaultValue());
}

void CabSimulator2Component::configureControls()
{
    EffectPanelFrame::configureControls();
    const float s = scale();
    // The box size is taken from the scale at the time of the call, so a new scale needs another
    // call.
    for (auto* knob : { &hpFreqKnob, &hpQKnob, &lpFreqKnob, &lpQKnob, &volumeKnob })
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, static_cast<int> (textBoxWidth * s), static_cast<int> (textBoxHeight * s));
}

std::unique_ptr<juce::Component> CabSimulator2Component::createAdvancedPanel()
{
    auto panel = std::make_unique<CabSimulator2AdvancedPanel> (lookAndFeel);
    // Has to precede setRandomizationContext(), which takes the knobs' defaults from the store
    // given here. The caller owns the finished panel.
    panel->setup (cabinet, parameterStore);
    panel->parameterRandomizableStates = parameterRandomizableStates;
    for (int i = 0; i < CabSimulator2AdvancedPanel::numKnobs; ++i)
        panel->getKnob (i).setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
    panel->setRandomizationContext (stateMap, randomizationManager);
    if (getHostParameterMenuCallback())
        panel->setHostParameterMenuCallback (getHostParameterMenuCallback());
    return panel;
}

void CabSimulator2Component::resized()
{
    layoutFrame();

    const float s = scale();
    auto px = [s] (float k)
    { return static_cast<int> (k * s); };
    const int w = getWidth(), h = getHeight();
    const int m = px (margin), k = px (knobSide), y = px (knobTop);
    // The step between paired knobs: one knob and half a margin, 62 at scale 1.
    const int t = k + m / 2;
    const int slopeW = px (slopeWidth), slopeH = px (slopeHeight);
    const int slopeY = y + (k - slopeH) / 2;
    // At scale 1 the high-pass slope box runs from 134 to 204 and this is 209, one margin further
    // on. The low-pass group repeats the same steps and ends at 403, and Volume follows at 408.
    const int lpStart = 2 * m + 2 * t + m + slopeW;

    gearButton->setBounds (w - px (gearRight), h - px (gearBottom), px (gearSize), px (gearSize));
    hpFreqKnob.setBounds (2 * m, y, k, k);
    hpQKnob.setBounds (2 * m + t, y, k, k);
    hpSlopeCombo.setBounds (2 * m + 2 * t, slopeY, slopeW, slopeH);
    lpFreqKnob.setBounds (lpStart, y, k, k);
    lpQKnob.setBounds (lpStart + t, y, k, k);
    lpSlopeCombo.setBounds (lpStart + 2 * t, slopeY, slopeW, slopeH);
    volumeKnob.setBounds (4 * t + 2 * slopeW + 4 * m, y, k, k);

    // Ends the meters level with the bottom of the knobs: 60 + 35 - 40 = 55 high from y = 40, down
    // to 95 at scale 1.
    const int meterHeight = k + y - px (meterTop);
    inputMeter.setBounds (m, px (meterTop), px (meterWidth), meterHeight);
    outputMeter.setBounds (w - m - px (meterWidth), px (meterTop), px (meterWidth), meterHeight);

    // The host may not exist; when it does, its panel has to follow this panel's new size.
    if (advancedPanelHost != nullptr)
        advancedPanelHost->layoutPanel();
}
} // namespace zu::gui
