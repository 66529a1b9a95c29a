/*
 * Builds the test signal generator panel and keeps the controls on show in step with the chosen
 * signal type. A type menu change reaches comboBoxChanged, which turns the item id into a type
 * index, and applyTypeVisibility then shows the controls that index uses. Trigger, Step and the
 * sweep direction menu write straight to the generator and do nothing until setup has supplied
 * one. The timer passes the level display setting to the generator and brings its output peak back
 * to the meter.
 */
#include "gui/loopers/TestAudioGeneratorComponent.h"

#include "core/ParameterIds.h"
#include "core/SettingsManager.h"
#include "dsp/loopers/TestAudioGenerator.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    // In the order of TestAudioGeneratorComponent::knobs().
    struct KnobRow
    {
        const char* name;
        const char* suffix;
        const char* tooltip;
        const char* parameterId;
        double fallback; // the reset value without a parameter store
    };

    // The constructor and the reset walk this table and knobs() with one shared index, so a row
    // moved here without its knob would label and reset the wrong control.
    const KnobRow knobRows[] {
        { "Gain", " dB", "Output gain (-48 to +12 dB)", zu::ids::testGenerator::gain, 0.0 },
        { "Freq", " Hz", "Tone frequency (20 Hz - 20 kHz)", zu::ids::testGenerator::frequency, 440.0 },
        { "Time", " s", "Sweep duration (0.1 to 30 seconds)", zu::ids::testGenerator::sweepTime, 1.0 },
        { "Wear", " %", "Vinyl wear amount (0% = pristine, 100% = heavily worn)", zu::ids::testGenerator::vinylWear, 50.0 },
    };

    // Type indices: 11 vinyl noise, 12-15 tones, 16-17 sweeps, 18 impulse, 19 step.
    constexpr int vinylType = 11, firstTone = 12, lastTone = 15, firstSweep = 16, lastSweep = 17, impulseType = 18, stepType = 19;

    // Name i gets id i + 1, because JUCE keeps id 0 for "nothing selected". Code that reads a
    // choice back subtracts 1: vinyl noise, index 11, has id 12.
    void fillItems (juce::ComboBox& combo, const juce::StringArray& names)
    {
        for (int i = 0; i < names.size(); ++i)
            combo.addItem (names[i], i + 1);
        combo.setSelectedId (1, juce::dontSendNotification);
    }
} // namespace

TestAudioGeneratorComponent::TestAudioGeneratorComponent (zuCustomLookAndFeel* lf)
    : TestAudioGeneratorComponent (*lf)
{
}

// The menus and knobs are references to what the frame's addComboBox and addSlider return, which
// works because the base class is constructed before these members.
TestAudioGeneratorComponent::TestAudioGeneratorComponent (zuCustomLookAndFeel& lf)
    : EffectPanelFrame (&lf, { "signal generator", "audioGenerator", true, zu::ids::testGenerator::enabled }), typeCombo (addComboBox (zu::ids::testGenerator::type)), sweepDirectionCombo (addComboBox (zu::ids::testGenerator::sweepDir)), gainKnob (addSlider (zu::ids::testGenerator::gain)), frequencyKnob (addSlider (zu::ids::testGenerator::frequency)), sweepTimeKnob (addSlider (zu::ids::testGenerator::sweepTime)), wearKnob (addSlider (zu::ids::testGenerator::vinylWear))
{
    inputMeter.setVisible (false);

    fillItems (typeCombo, TestAudioGenerator::getTypeNames());
    typeCombo.addListener (this);
    typeCombo.setTooltip ("Select generator type: Noise, Tone, Sweep, or Test Signal");
    fillItems (sweepDirectionCombo, TestAudioGenerator::getSweepDirectionNames());
    sweepDirectionCombo.setTooltip ("Sweep direction: Up, Down, or Ping-Pong");
    // The generator is looked up when the menu changes, not here, so this handler can be installed
    // before setup. Id 2 is stored as direction 1.
    sweepDirectionCombo.onChange = [this]
    {
        if (generator != nullptr)
            generator->sweepDirection = sweepDirectionCombo.getSelectedId() - 1;
    };

    for (size_t i = 0; i < knobs().size(); ++i)
    {
        const auto& row = knobRows[i];
        auto& knob = *knobs()[i];
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextValueSuffix (row.suffix);
        knob.setName (row.name);
        knob.setTooltip (row.tooltip);
    }

    triggerButton.setButtonText ("Trigger");
    triggerButton.setTooltip ("Trigger a single impulse");
    triggerButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // This raises a flag and counts nothing, so a second click while the flag is still up adds no
    // second impulse.
    triggerButton.onClick = [this]
    {
        if (generator != nullptr)
            generator->impulsePending.exchange (true);
    };
    addAndMakeVisible (triggerButton);

    stepButton.setButtonText ("Step");
    stepButton.setTooltip ("Toggle DC step on/off");
    stepButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The button keeps no state of its own: it stores the opposite of what the generator holds at
    // the click.
    stepButton.onClick = [this]
    {
        if (generator != nullptr)
            generator->stepOn.exchange (! generator->stepOn.load());
    };
    addAndMakeVisible (stepButton);

    // shownType is still 0 here, a type with no control of its own, so the panel starts with just
    // the gain knob beside the type menu.
    applyTypeVisibility();
    finishConstruction();
}

// The timer stops first so that no tick reaches a half-destroyed panel. The menu is held by
// reference and can outlive this part of the object, so it must drop its pointer to the listener.
TestAudioGeneratorComponent::~TestAudioGeneratorComponent()
{
    stopTimer();
    typeCombo.removeListener (this);
}

void TestAudioGeneratorComponent::setup (TestAudioGenerator* generatorToUse, juce::AudioProcessorValueTreeState* store)
{
    generator = generatorToUse;
    // The generator is no effect of the chain: no crossfade to restart, no frame meters to read.
    setupFrame (nullptr, store);
    if (auto* controlStrip = getStrip())
        controlStrip->setActionWrapper ({});
    // The raw value is already the zero-based index, unlike the menu's id. A stored 12 shows the
    // frequency knob without waiting for a menu change.
    if (store != nullptr)
        if (auto* type = store->getRawParameterValue (zu::ids::testGenerator::type))
            shownType = (int) type->load();
    applyTypeVisibility();
}

void TestAudioGeneratorComponent::setModulationRequestCallback (std::function<void (const juce::String&, const juce::String&)> callback)
{
    // Stored before the installs below, which return early while the request is empty.
    modulationRequest = std::move (callback);
    installModulationFallback (gainKnob, zu::ids::testGenerator::gain, "Gen Gain");
    installModulationFallback (frequencyKnob, zu::ids::testGenerator::frequency, "Gen Freq");
}

void TestAudioGeneratorComponent::installModulationFallback (zuRandomizableSlider& knob, const char* parameterId, const char* displayName)
{
    // Only until the modulation manager hands the knob its own editor request.
    if (knob.onOpenModulationEditor || ! modulationRequest)
        return;
    // The request is tested again at call time because it may have been replaced by an empty one.
    // Both names are captured as bare pointers, so they must live as long as the knob.
    knob.onOpenModulationEditor = [this, parameterId, displayName] (const juce::String&, const juce::String&, juce::Rectangle<int>)
    {
        if (modulationRequest)
            modulationRequest (parameterId, displayName);
    };
}

void TestAudioGeneratorComponent::comboBoxChanged (juce::ComboBox* combo)
{
    if (combo != &typeCombo)
        return;
    // Id 13 becomes 12, the first tone. With nothing selected the id is 0 and the index -1, which
    // hides every type-specific control.
    shownType = typeCombo.getSelectedId() - 1;
    applyTypeVisibility();
}

// The type ranges do not overlap, so at most one group is visible; resized relies on this when it
// stacks controls. Type 16, for example, shows sweep time and direction and hides the rest.
void TestAudioGeneratorComponent::applyTypeVisibility()
{
    const int t = shownType;
    frequencyKnob.setVisible (t >= firstTone && t <= lastTone);
    sweepTimeKnob.setVisible (t >= firstSweep && t <= lastSweep);
    sweepDirectionCombo.setVisible (t >= firstSweep && t <= lastSweep);
    wearKnob.setVisible (t == vinylType);
    triggerButton.setVisible (t == impulseType);
    stepButton.setVisible (t == stepType);
}

void TestAudioGeneratorComponent::resetParametersToDefaults()
{
    if (parameterStore != nullptr)
    {
        EffectPanelFrame::resetParametersToDefaults();
        return;
    }
    // Without a store the values are set here with synchronous notification, so the handlers run
    // as for a user's change and the visible controls follow the type back to index 0.
    enableButton.setToggleState (false, juce::sendNotificationSync);
    typeCombo.setSelectedId (1, juce::sendNotificationSync);
    for (size_t i = 0; i < knobs().size(); ++i)
        knobs()[i]->setValue (knobRows[i].fallback, juce::sendNotificationSync);
    sweepDirectionCombo.setSelectedId (1, juce::sendNotificationSync);
}

void TestAudioGeneratorComponent::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    EffectPanelFrame::setRandomizationContext (map, registry);
    if (map == nullptr || registry == nullptr)
        return;
    // The enable switch answers the tab's and the editor's randomize, never the panel's own strip.
    enableButton.groupTags = { "global" };
    // A parameter reports its default normalised to 0..1, so it is converted back to an index and
    // raised by 1 to match the item ids.
    for (auto* combo : { &typeCombo, &sweepDirectionCombo })
        if (auto* parameter = parameterStore != nullptr ? parameterStore->getParameter (combo->parameterID) : nullptr)
            combo->defaultItemId = (int) parameter->convertFrom0to1 (parameter->getDefaultValue()) + 1;
}

void TestAudioGeneratorComponent::configureControls()
{
    for (auto* knob : knobs())
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 18);
}

void TestAudioGeneratorComponent::resized()
{
    const float s = lookAndFeel != nullptr ? lookAndFeel->uiScale : 1.0f;
    // Each length is cut to whole pixels on its own, so sums can differ from a scaled total: at
    // scale 1.5, 5 and 135 give 7 + 202 = 209, while 140 gives 210.
    auto scaled = [s] (float v)
    { return (int) (v * s); };
    const int small = scaled (lookAndFeel != nullptr ? lookAndFeel->smallButtonSize : 22.0f);
    const int knob = scaled (lookAndFeel != nullptr ? lookAndFeel->knobSize : 60.0f);
    const int W = getWidth(), H = getHeight();

    layoutFrame (scaled (4) + small + scaled (4));
    enableButton.setBounds (scaled (4), scaled (4), small, small);
    typeCombo.setBounds (scaled (5), scaled (40), scaled (130), scaled (22));
    sweepDirectionCombo.setBounds (scaled (5) + scaled (135), scaled (40), scaled (85), scaled (22));
    gainKnob.setBounds (scaled (5), scaled (70), knob, knob);
    // These three share one slot right of the gain knob, as do the two buttons below, since no two
    // of them are visible together.
    for (auto* typeKnob : { &frequencyKnob, &sweepTimeKnob, &wearKnob })
        typeKnob->setBounds (scaled (5) + knob, scaled (70), knob, knob);
    for (auto* button : { &triggerButton, &stepButton })
        button->setBounds (scaled (5) + knob, scaled (70) + scaled (10), scaled (60), scaled (22));
    outputMeter.setBounds (W - scaled (5) - scaled (3), H - scaled (10) - knob, scaled (3), knob);
}

void TestAudioGeneratorComponent::timerCallback()
{
    if (generator == nullptr)
        return;
    const bool display = SettingsManager::getInstance().getDisplaySignalLevels();
    // Relaxed order is enough because the flag stands alone and publishes no other data.
    generator->meteringEnabled.store (display, std::memory_order_relaxed);
    outputMeter.setVisible (display);
    // A peak of 1.0 reads 0 dB, and silence reads the floor of -100 dB.
    if (display)
        outputMeter.setLevel (juce::Decibels::gainToDecibels (generator->outputPeak.load (std::memory_order_relaxed), -100.0f));
}
} // namespace zu::gui
