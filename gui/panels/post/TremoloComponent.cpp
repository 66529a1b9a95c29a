/*
 * Builds the tremolo's panel: a tempo control for the left and right rates, a depth knob and a
 * waveform box. The frame owns and binds the depth knob and the box, while the tempo control is a
 * member that this class sets up, registers and resets itself. tempoKnobs() gives registration and
 * configuration the same knobs and IDs. setup() should precede setRandomizationContext(), which
 * reads parameter defaults from the store.
 */
#include "gui/panels/post/TremoloComponent.h"

#include "core/ParameterIds.h"
#include "dsp/Tremolo.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace tr = ids::tremolo;

TremoloComponent::TremoloComponent (zuCustomLookAndFeel& lf)
    : TremoloComponent (&lf)
{
}

TremoloComponent::TremoloComponent (zuCustomLookAndFeel* lf)
    : EffectPanelFrame (lf, { "tremolo", "tremolo", true, tr::enabled }), tempoControl (lf, 0), depthKnob (addKnob (tr::depth, "Depth", "Modulation depth - intensity of volume fluctuation (0 to 1)")), waveformBox (addComboBox (tr::waveform))
{
    enableButton.setToggleState (false, juce::dontSendNotification);
    addAndMakeVisible (tempoControl);
    // The tempo control was added after the depth knob; this moves it below the knob in z-order.
    tempoControl.toBehind (&depthKnob);

    // Item IDs start at 1 because a JUCE combo box uses 0 for no selection. The default computed
    // in setRandomizationContext() relies on these IDs being the waveform index plus one.
    waveformBox.addItem ("Sine", 1);
    waveformBox.addItem ("Triangle", 2);
    waveformBox.addItem ("Square", 3);
    waveformBox.setTooltip ("LFO waveform shape for tremolo modulation");
    finishConstruction();
}

TremoloComponent::~TremoloComponent() = default;

void TremoloComponent::setup (dsp::Tremolo* tremolo, juce::AudioProcessorValueTreeState* store)
{
    setupFrame (tremolo, store);
    // The six IDs are matched by position, and the callback always returns the panel's fixed
    // noteTempo, so converting note values does not follow the host.
    tempoControl.setup (store, { tr::leftRate, tr::rightRate, tr::leftNoteValue, tr::rightNoteValue, tr::tempoSync, tr::rateLinked }, []
                        { return noteTempo; });
}

// The pointers lead into tempoControl, so the array is meant for immediate use and not for keeping
// beyond the panel's life.
std::array<std::pair<zuRandomizableSlider*, const char*>, 4> TremoloComponent::tempoKnobs()
{
    return { { { &tempoControl.getLeftValueKnob(), tr::leftRate },
               { &tempoControl.getRightValueKnob(), tr::rightRate },
               { &tempoControl.getLeftNoteKnob(), tr::leftNoteValue },
               { &tempoControl.getRightNoteKnob(), tr::rightNoteValue } } };
}

void TremoloComponent::resetParametersToDefaults()
{
    if (parameterStore == nullptr)
        return;
    // Rates only: note values, sync and link keep what the user chose.
    tempoControl.resetToDefaults();
    // Covers what the tempo control's reset above does not: the controls added through the frame.
    EffectPanelFrame::resetParametersToDefaults();
}

void TremoloComponent::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    EffectPanelFrame::setRandomizationContext (map, registry);
    if (map == nullptr || registry == nullptr)
        return;

    // The strip acts on "tremolo" only, so it never switches the effect on or off.
    enableButton.groupTags = { "global" };
    auto* waveform = parameterStore != nullptr ? parameterStore->getParameter (tr::waveform) : nullptr;
    // The parameter counts from 0 and the box from 1: a default of 2 is rounded to 2 and selects
    // item 3, "Square". Rounding guards against a value such as 1.9999 being cut to 1.
    if (waveform != nullptr)
        waveformBox.defaultItemId = juce::roundToInt (waveform->convertFrom0to1 (waveform->getDefaultValue())) + 1;

    for (auto [knob, id] : tempoKnobs())
    {
        knob->lockMap = map;
        knob->refreshRandomizableProperty();
        knob->parameterID = id;
        knob->refreshRandomizableProperty();
        // Missing store or parameter leaves the knob's default alone, yet the knob is still tagged
        // and registered below.
        if (auto* parameter = parameterStore != nullptr ? parameterStore->getParameter (id) : nullptr)
            knob->defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        // "tremolo" lets the panel's strip reach the knob, "global" the editor-wide actions.
        knob->groupTags = { "global", "tremolo" };
        registry->addSlider (knob);
    }
}

void TremoloComponent::configureControls()
{
    EffectPanelFrame::configureControls();
    for (auto [knob, id] : tempoKnobs())
    {
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 20);
        sliderParameterHook (*knob, id);
    }
    depthKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 20);
    waveformBox.parameterID = tr::waveform;
    waveformBox.updateRandomizableProperty();
}

void TremoloComponent::resized()
{
    const auto k = [this] (float v)
    { return lookAndFeel != nullptr ? lookAndFeel->scaled (v) : static_cast<int> (v); };
    const int knob = k (lookAndFeel != nullptr ? lookAndFeel->knobSize : 60.0f);

    layoutFrame();
    const auto tempo = zu::TempoSyncControl::getPreferredBounds (lookAndFeel);
    // The tempo control keeps its preferred size and is only moved. Without a look-and-feel it
    // sits at (10, 40), the depth knob starts where it ends, and the waveform box goes below at y
    // = 40 + 60 + 5 = 105.
    tempoControl.setBounds (tempo.withPosition (2 * k (5.0f), k (40.0f)));
    depthKnob.setBounds (2 * k (5.0f) + tempo.getWidth(), k (40.0f), knob, knob);
    waveformBox.setBounds (k (5.0f), k (40.0f) + knob + k (5.0f), k (80.0f), k (22.0f));
}
} // namespace zu::gui
