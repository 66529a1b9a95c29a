/*
 * Provides the shared panel of the sweeping effects, whose texts, ranges and optional stages box
 * come from a Design. The constructor creates the controls, and setupSweep() then binds them under
 * an id prefix, links the rate control to the effect's tempo and makes the waveform box follow the
 * mode. The rate control's four inner knobs are not created through the frame, so this class adds
 * their ids, defaults, registration and text boxes itself. A null stagesBox marks a design without
 * stages, and the methods that deal with the boxes or the layout test for it.
 */
#include "gui/panels/pre/SweepEffectPanel.h"

#include "core/ParameterIds.h"
#include "dsp/SweepControls.h"
#include "gui/panels/pre/ScaledUnits.h"
#include "gui/widgets/RandomizationManager.h"

namespace zu::gui
{
namespace
{
    namespace sweepIds = zu::ids::sweep;

    constexpr int lfoRateMode = 0;
    // These must match the ids that fill() gives the mode box: it starts at 1 and steps by 1, so
    // the second and third items get 2 and 3.
    constexpr int barberpoleUpId = 2, barberpoleDownId = 3;
    // An item id, which for the stages box equals the number of stages.
    constexpr int defaultStageCount = 6;

    void styleKnob (zuRandomizableSlider& knob, const juce::String& name, const juce::String& tooltip)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setName (name);
        knob.setTooltip (tooltip);
    }

    void fill (zuRandomizableComboBox& box, const juce::StringArray& items, int firstId, int idStep, int selectedId, const juce::String& tooltip)
    {
        // The id step lets an id carry the value itself: the stages use first id 2 and step 2, so
        // "6" at position 2 gets 2 + 2 * 2 = 6.
        for (int i = 0; i < items.size(); ++i)
            box.addItem (items[i], firstId + i * idStep);
        // Selected without notification, so filling a box does not run its change callback.
        box.setSelectedId (selectedId, juce::dontSendNotification);
        box.setTooltip (tooltip);
    }
} // namespace

SweepEffectPanel::SweepEffectPanel (zuCustomLookAndFeel* lf, const Design& design)
    : EffectPanelFrame (lf, { design.word, design.word, true, sweepIds::enabled, false })
    , rangeControl (addRangeSlider (design.rangeLow, design.rangeHigh))
    , feedbackKnob (addSlider (sweepIds::feedback))
    , mixKnob (addSlider (sweepIds::mix))
    , stagesBox (design.withStages ? &addComboBox (zu::ids::phaser::stages) : nullptr)
    , waveformBox (addComboBox (sweepIds::waveform))
    , modeBox (addComboBox (sweepIds::mode))
    , rateControl (lf, lfoRateMode)
{
    // The rate control is a member rather than a control made by the frame, so it gets its range
    // and is added to the panel by hand.
    rateControl.setRateRange (design.minimumRate, design.maximumRate);
    addAndMakeVisible (rateControl);

    rangeControl.setName (design.rangeName);
    rangeControl.textValueSuffix = design.rangeSuffix;
    rangeControl.numDecimalPlaces = design.rangeDecimals;
    rangeControl.setTooltip (design.rangeTooltip);

    styleKnob (feedbackKnob, "Feedback", design.feedbackTooltip);
    styleKnob (mixKnob, "Mix", design.mixTooltip);

    if (stagesBox != nullptr)
        fill (*stagesBox, { "2", "4", "6", "8", "10", "12" }, 2, 2, defaultStageCount, "Number of allpass filter stages - more stages create deeper notches");
    fill (waveformBox, { "Sine", "Triangle", "Square", "Sawtooth" }, 1, 1, 1, design.waveformTooltip);
    fill (modeBox, { "Normal", "Barberpole Up", "Barberpole Down" }, 1, 1, 1, "Mode - Normal, Barberpole Up (rising), or Barberpole Down (falling)");

    finishConstruction();
}

SweepEffectPanel::~SweepEffectPanel()
{
    // The callback captures this panel, so it is removed before the panel's parts go away.
    modeBox.onChange = nullptr;
}

void SweepEffectPanel::setupSweep (dsp::EffectContract* effectObject, dsp::SweepControls* sweep, juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix)
{
    sweepEffect = sweep;
    setupFrame (effectObject, store, idPrefix);

    // The tempo is fetched through the panel on demand, so the rate control sees later changes of
    // the effect's bpm and of sweepEffect.
    const auto tempo = [this]
    { return getTempo(); };
    rateControl.setup (store, { idPrefix + sweepIds::leftRate, idPrefix + sweepIds::rightRate, idPrefix + sweepIds::leftNoteValue, idPrefix + sweepIds::rightNoteValue, idPrefix + sweepIds::tempoSync, idPrefix + sweepIds::rateLinked }, tempo);

    // The attachment selects the box for host changes too, so this follows every route to the mode.
    modeBox.onChange = [this]
    { showWaveformFor (modeBox.getSelectedId()); };
    // Assigning the callback does not run it, so the current mode is applied once here. The raw
    // value is a zero-based index: 1 becomes item id 2, Barberpole Up, and hides the waveform box.
    if (store != nullptr)
        if (auto* mode = store->getRawParameterValue (idPrefix + sweepIds::mode))
            showWaveformFor (static_cast<int> (mode->load()) + 1);
}

void SweepEffectPanel::showWaveformFor (int modeItemId)
{
    // Any other id, including 0 for no selection, leaves the waveform box visible.
    waveformBox.setVisible (modeItemId != barberpoleUpId && modeItemId != barberpoleDownId);
}

double SweepEffectPanel::getTempo() const
{
    // A relaxed load is enough because the tempo is read as a single value with no other data
    // depending on its order. Without an effect 120 bpm is assumed.
    return sweepEffect != nullptr ? sweepEffect->bpm.load (std::memory_order_relaxed) : 120.0;
}

std::array<zuRandomizableSlider*, 4> SweepEffectPanel::rateKnobs() noexcept
{
    // rateKnobIds() lists the parameters in this same order, and callers pair the two arrays by
    // index, so a change here must be made there too.
    return { &rateControl.getLeftValueKnob(), &rateControl.getRightValueKnob(), &rateControl.getLeftNoteKnob(), &rateControl.getRightNoteKnob() };
}

std::array<juce::String, 4> SweepEffectPanel::rateKnobIds() const
{
    return { getParameterId (sweepIds::leftRate), getParameterId (sweepIds::rightRate), getParameterId (sweepIds::leftNoteValue), getParameterId (sweepIds::rightNoteValue) };
}

std::vector<zuRandomizableComboBox*> SweepEffectPanel::comboBoxes() const
{
    std::vector<zuRandomizableComboBox*> boxes;
    if (stagesBox != nullptr)
        boxes.push_back (stagesBox);
    boxes.push_back (&waveformBox);
    boxes.push_back (&modeBox);
    return boxes;
}

void SweepEffectPanel::resetParametersToDefaults()
{
    if (parameterStore == nullptr)
        return;
    // The rate control resets its own parameters in a separate step after the frame's reset.
    EffectPanelFrame::resetParametersToDefaults();
    rateControl.resetToDefaults();
}

void SweepEffectPanel::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    EffectPanelFrame::setRandomizationContext (map, registry);
    // The frame has already received the null arguments at this point; only the rate knobs are
    // skipped.
    if (map == nullptr || registry == nullptr)
        return;

    const auto knobs = rateKnobs();
    const auto knobIds = rateKnobIds();
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = *knobs[i];
        knob.lockMap = map;
        // The id is set before the refresh, so the refresh works with the knob's current
        // parameter.
        knob.parameterID = knobIds[i];
        knob.refreshRandomizableProperty();
        // Without a store the knob keeps its old default but is still registered below.
        if (parameterStore != nullptr)
            if (auto* parameter = parameterStore->getParameter (knobIds[i]))
                knob.defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        knob.groupTags = { "global", getGroup() };
        registry->addSlider (&knob);
    }
}

void SweepEffectPanel::configureControls()
{
    EffectPanelFrame::configureControls();
    // The ids are assigned before updateRandomizableProperty() runs over the boxes, so that it
    // finds the current ones.
    if (stagesBox != nullptr)
        stagesBox->parameterID = getParameterId (zu::ids::phaser::stages);
    waveformBox.parameterID = getParameterId (sweepIds::waveform);
    modeBox.parameterID = getParameterId (sweepIds::mode);
    for (auto* box : comboBoxes())
        box->updateRandomizableProperty();

    const auto knobIds = rateKnobIds();
    const auto knobs = rateKnobs();
    for (size_t i = 0; i < knobs.size(); ++i)
        sliderParameterHook (*knobs[i], knobIds[i]);

    // Applied after the frame's own configuration. The range control is left out of this list and
    // keeps the style it has.
    for (auto* knob : { &feedbackKnob, &mixKnob, knobs[0], knobs[1], knobs[2], knobs[3] })
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 20);
}

void SweepEffectPanel::resized()
{
    layoutFrame();
    const ScaledUnits u (lookAndFeel);
    const bool phaserRow = stagesBox != nullptr;
    const auto rate = zu::TempoSyncControl::getPreferredBounds (lookAndFeel);
    const int top = u (40.0f);
    // Left edge of the range control, just past the rate control; the knobs and the boxes on the
    // right are placed from it.
    const int x = 2 * u (5.0f) + rate.getWidth();
    // With 60 high knobs at scale 1 this is 40 + 60 + 5 = 105. The range control is 90 high and
    // reaches 130, so the waveform box has to start to its right.
    const int y = top + u.knob + u (5.0f);

    rateControl.setBounds (2 * u (5.0f), top, rate.getWidth(), rate.getHeight());
    rangeControl.setBounds (x, top, u.wideWidth, u.wideHeight);
    feedbackKnob.setBounds (x + u.wideWidth, top, u.knob, u.knob);
    // The stages design puts a gap of 5 before the mix knob, the other sets the knobs edge to
    // edge: at scale 1 it starts at x + 165 or x + 160.
    mixKnob.setBounds (x + u.wideWidth + u.knob + (phaserRow ? u (5.0f) : 0), top, u.knob, u.knob);
    modeBox.setBounds (2 * u (5.0f), y, u (130.0f), u (22.0f));
    waveformBox.setBounds (x + u.wideWidth + (phaserRow ? u (5.0f) : u (10.0f)), y, u (100.0f), u (22.0f));
    // At scale 1 the waveform box ends at x + 205 in this design, and the stages box follows at x
    // + 100 + 10 + 100 = x + 210, 50 wide.
    if (stagesBox != nullptr)
        stagesBox->setBounds (x + u.wideWidth + 2 * u (5.0f) + u (100.0f), y, u (100.0f) / 2, u (22.0f));
}
} // namespace zu::gui
