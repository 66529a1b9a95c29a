/*
 * Builds the limiter's panel: four knobs, an enable toggle and an "i" button that resets the panel
 * directly. The frame owns and binds the knobs; this class keeps references to them, fills in
 * their double-click defaults once a store is known and lays them out in a row. It asks the frame
 * for no randomization strip and bypasses the frame's registry wiring.
 */
#include "gui/panels/post/LimiterComponent.h"

#include "core/ParameterIds.h"
#include "dsp/Limiter.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace lim = ids::limiter;

LimiterComponent::LimiterComponent (zuCustomLookAndFeel& lf)
    : LimiterComponent (&lf)
{
}

LimiterComponent::LimiterComponent (zuCustomLookAndFeel* lf)
    : EffectPanelFrame (lf, { "limiter", "limiter", false, lim::enabled }), thresholdKnob (addKnob (lim::threshold, "Threshold", "Threshold level - signal peaks above this will be limited (-30 to 0 dB)", " dB")), attackKnob (addKnob (lim::attack, "Attack", "Attack time - how quickly the limiter responds to peaks (0.1 to 100 ms)", " ms")), releaseKnob (addKnob (lim::release, "Release", "Release time - how quickly the limiter recovers after limiting (10 to 1000 ms)", " ms")), makeupKnob (addKnob (lim::makeup, "Makeup", "Makeup gain to boost the limited signal (0 to 24 dB)", " dB"))
{
    enableButton.setToggleState (false, juce::dontSendNotification);
    resetButton.setButtonText ("i");
    resetButton.setTooltip ("Reset limiter parameters to defaults");
    // Calls the frame's own reset, so it needs no randomization registry to work.
    resetButton.onClick = [this]
    { resetParametersToDefaults(); };
    addAndMakeVisible (resetButton);
    // Puts the button below the knobs in z-order, although it was added after them.
    resetButton.toBehind (&thresholdKnob);
    finishConstruction();
}

LimiterComponent::~LimiterComponent()
{
    stopTimer();
    // The knob references are still valid here, because the frame that owns the sliders is
    // destroyed after this body. The list names its element type because the pointers have
    // different types.
    for (auto* child : std::initializer_list<juce::Component*> { &enableButton, &resetButton, &thresholdKnob, &attackKnob, &releaseKnob, &makeupKnob, this })
        child->setLookAndFeel (nullptr);
}

void LimiterComponent::setup (dsp::Limiter* limiter, juce::AudioProcessorValueTreeState* store)
{
    // Runs even with a null store, so the frame takes the effect object in either case; only the
    // defaults below need parameters.
    setupFrame (limiter, store);
    if (store == nullptr)
        return;

    // The knobs' double-click default; they have no registry entry that would carry it.
    const std::pair<zuRandomizableSlider*, const char*> knobs[] {
        { &thresholdKnob, lim::threshold }, { &attackKnob, lim::attack }, { &releaseKnob, lim::release }, { &makeupKnob, lim::makeup }
    };
    // The stored default is normalized, so it is mapped back to the knob's units: on a linear -30
    // to 0 dB range, 0.8 becomes -6 dB. An ID the store does not know leaves its knob unchanged.
    for (auto [knob, id] : knobs)
        if (auto* parameter = store->getParameter (id))
            knob->defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
}

void LimiterComponent::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    // Stored only: the limiter's controls carry no IDs, tags or locks.
    RandomizableEffectComponent::setRandomizationContext (map, registry);
}

void LimiterComponent::resized()
{
    const auto k = [this] (float v)
    { return lookAndFeel != nullptr ? lookAndFeel->scaled (v) : static_cast<int> (v); };
    const int knob = k (lookAndFeel != nullptr ? lookAndFeel->knobSize : 60.0f);
    const int small = k (lookAndFeel != nullptr ? lookAndFeel->smallButtonSize : 22.0f);
    // The half gap is an integer division, so f = 5 gives 2. Without a look-and-feel the knobs
    // then start at x = 10, 72, 134 and 196, each 62 after the last, and the reset button at x =
    // 22 + 5 + 4 + 4 = 35.
    const int f = k (5.0f), halfF = f / 2;

    layoutFrame();
    resetButton.setBounds (small + k (5.0f) + k (4.0f) + k (4.0f), k (4.0f), small, small);
    thresholdKnob.setBounds (2 * f, k (40.0f), knob, knob);
    attackKnob.setBounds (knob + f + halfF + f, k (40.0f), knob, knob);
    releaseKnob.setBounds (f + 2 * halfF + 2 * knob + f, k (40.0f), knob, knob);
    makeupKnob.setBounds (f + 3 * knob + 3 * halfF + f, k (40.0f), knob, knob);
}
} // namespace zu::gui
