/*
 * Lays out the pitch shifter's main panel and opens an advanced panel suited to the selected
 * algorithm. A table supplies the knobs' parameter suffixes, labels and tooltips, and its order
 * fixes both a knob's index and its place in the row. setup() passes the effect and store to the
 * frame, then listens to the algorithm box; a change there replaces an open advanced panel with a
 * new one, which createAdvancedPanel() fills from the current selection. Box item ids are one
 * higher than the algorithm index, so conversions add or subtract 1.
 */
#include "gui/panels/pre/PitchShifterComponent.h"

#include "core/ParameterIds.h"
#include "dsp/PitchShifter.h"
#include "gui/panels/pre/PitchShifterAdvancedPanel.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    juce::String psId (const char* suffix)
    {
        return juce::String (ids::prefix::pitchShifter) + suffix;
    }

    struct PitchKnobRow
    {
        const char* suffix;
        const char* label;
        const char* tooltip;
    };

    namespace ps = ids::pitchShifter;

    // In their row from left to right; the first is the pitch knob.
    constexpr PitchKnobRow pitchKnobRows[PitchShifterComponent::numKnobs] {
        { ps::semitones, "Pitch", "Pitch shift amount in semitones (-12 to +12 st)" },
        { ps::octMinus2, "-2 Oct", "Mix level for -2 octaves (2 octaves down)" },
        { ps::octMinus1, "-1 Oct", "Mix level for -1 octave (1 octave down)" },
        { ps::octBase, "Base", "Mix level for base/dry signal (0 octaves)" },
        { ps::octPlus1, "+1 Oct", "Mix level for +1 octave (1 octave up)" },
        { ps::octPlus2, "+2 Oct", "Mix level for +2 octaves (2 octaves up)" },
        { ps::signalsmithDry, "Dry", "Mix level for the dry (unprocessed) signal" },
    };
} // namespace

PitchShifterComponent::PitchShifterComponent (zuCustomLookAndFeel* lf)
    : EffectPanelFrame (lf, { "pitch shifter", "pitchshifter", true, psId (ps::enabled), true, zu::zuExpandablePanelHost::below }), pitchKnob (addKnob (psId (pitchKnobRows[0].suffix), pitchKnobRows[0].label, pitchKnobRows[0].tooltip, " st")), algorithmBox (addComboBox (psId (ps::algorithm))), delayDryToggle (addButton (psId (ps::signalsmithDelayDry)))
{
    // The pitch knob was made in the initialiser list, with its own " st" suffix, so the loop
    // further down starts at row 1.
    knobs[0] = &pitchKnob;

    // JUCE reserves id 0 for no selection, so ids start at 1: Octaver is index 0 with id 1,
    // Signalsmith index 1 with id 2.
    algorithmBox.addItem ("Octaver", 1);
    algorithmBox.addItem ("Signalsmith", 2);
    algorithmBox.setSelectedId (1, juce::dontSendNotification);
    algorithmBox.setTooltip ("Pitch shifting algorithm\n"
                             "Octaver (1-3ms octave only, +20ms with semitone shift)\n"
                             "Signalsmith (50-150ms spectral)");

    delayDryToggle.setButtonText ("Delay Dry");
    delayDryToggle.setTooltip ("Delay the dry signal to match the pitch-shifted latency");

    for (int i = 1; i < numKnobs; ++i)
        knobs[(size_t) i] = &addKnob (psId (pitchKnobRows[i].suffix), pitchKnobRows[i].label, pitchKnobRows[i].tooltip);

    // Later children lie above earlier ones, so the gear is raised once the knobs exist; false
    // leaves the keyboard focus alone.
    gearButton->toFront (false);
    finishConstruction();
}

PitchShifterComponent::~PitchShifterComponent()
{
    // The callback captures this panel; clearing it keeps a late change of the box from calling
    // into a panel that is being destroyed.
    algorithmBox.onChange = nullptr;
}

void PitchShifterComponent::setup (dsp::PitchShifter* pitchShifterToEdit, juce::AudioProcessorValueTreeState* store)
{
    pitchShifter = pitchShifterToEdit;
    setupFrame (pitchShifterToEdit, store);
    // On the first setup the callback goes in after setupFrame(), so a selection made in there
    // does not reach algorithmChanged().
    algorithmBox.onChange = [this]
    { algorithmChanged(); };
}

void PitchShifterComponent::algorithmChanged()
{
    // Every main control serves both algorithms; only an open advanced page changes.
    if (advancedPanelHost == nullptr || ! advancedPanelHost->isShowing())
        return;
    // Hiding comes first because the toggle would otherwise close the open panel instead of
    // opening one for the new algorithm.
    advancedPanelHost->hidePanel();
    toggleAdvancedPanel();
}

PitchShifterAdvancedPanel* PitchShifterComponent::getAdvancedPanel() const
{
    // Null without a host, and also when the host holds no panel or one of another type.
    return advancedPanelHost != nullptr ? dynamic_cast<PitchShifterAdvancedPanel*> (advancedPanelHost->getPanel()) : nullptr;
}

std::unique_ptr<juce::Component> PitchShifterComponent::createAdvancedPanel()
{
    auto panel = std::make_unique<PitchShifterAdvancedPanel> (lookAndFeel);
    // No selection gives -1, which shows no page.
    panel->setup (pitchShifter, parameterStore, algorithmBox.getSelectedId() - 1);
    // setup() has already stored the parameter store by now, which setRandomizationContext() needs
    // to register the knobs.
    panel->crossfadeKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
    panel->setRandomizationContext (stateMap, randomizationManager);
    return panel;
}

void PitchShifterComponent::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    EffectPanelFrame::setRandomizationContext (map, registry);
    if (map == nullptr || registry == nullptr || parameterStore == nullptr)
        return;
    // The parameter's default is an index in float form; rounding and adding 1 turns index 1 into
    // item id 2. If the lookup fails, defaultItemId stays as it was.
    if (auto* parameter = parameterStore->getParameter (algorithmBox.parameterID))
        algorithmBox.defaultItemId = juce::roundToInt (parameter->convertFrom0to1 (parameter->getDefaultValue())) + 1;
}

void PitchShifterComponent::configureControls()
{
    // The frame goes first so that the 70 x 20 text boxes set here have the last word. The
    // constructor filled every slot of knobs, so none is null.
    EffectPanelFrame::configureControls();
    for (auto* knob : knobs)
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 20);
}

void PitchShifterComponent::resized()
{
    const auto k = [this] (float v)
    { return lookAndFeel != nullptr ? lookAndFeel->scaled (v) : static_cast<int> (v); };
    const int knob = k (lookAndFeel != nullptr ? lookAndFeel->knobSize : 60.0f);

    layoutFrame();
    // At scale 1 with 60 wide knobs, knob 0 starts at 2 * 5 = 10, knob 1 at 60 + 15 = 75 and knob
    // 6 at 360 + 40 = 400, which leaves gaps of 5.
    for (int i = 0; i < numKnobs; ++i)
        knobs[(size_t) i]->setBounds (i * knob + (i + 2) * k (5.0f), k (40.0f), knob, knob);

    // In the same units the second row starts at 60 + 40 + 5 = 105; the box spans 20 to 170 and
    // the toggle starts at 15 + 150 + 15 = 180.
    const int rowY = knob + k (40.0f) + k (5.0f);
    const int boxWidth = static_cast<int> (static_cast<float> (k (100.0f)) * 1.5f);
    algorithmBox.setBounds (2 * k (5.0f) + k (10.0f), rowY, boxWidth, k (22.0f));
    delayDryToggle.setBounds (3 * k (5.0f) + boxWidth + k (15.0f), rowY, k (100.0f), k (22.0f));
    if (advancedPanelHost != nullptr)
        advancedPanelHost->layoutPanel();
}
} // namespace zu::gui
