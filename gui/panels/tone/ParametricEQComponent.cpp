/*
 * Draws an interactive EQ graph and turns mouse actions, list choices and strip actions into
 * parameter changes. Edits go to the parameter store, while drawing and hit testing read
 * frequency, gain and band count back from the effect. A 30 Hz timer compares a signature of the
 * effect's state with the last one, so changes made elsewhere also cause a repaint. The dB axis is
 * recomputed in the paint call when marked dirty and held still during a drag. selectBand keeps
 * the selection, the list and the floating band editor in step, and the editor is rebound rather
 * than rebuilt when it is already showing.
 */
#include "gui/panels/tone/ParametricEQComponent.h"
#include "core/ParameterIds.h"
#include "gui/widgets/SvgMouseCursor.h"

#include "dsp/ParametricEQ.h"
#include "gui/panels/tone/ParametricEQBandEditorPanel.h"
#include "gui/widgets/LockToggle.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "modulation/zuModulationManager.h"

#include <cmath>
#include <cstring>

namespace zu::gui
{
namespace
{
    // Caps the loops over bands, the adding of bands by double-click and the number of slots
    // resetBands goes through.
    constexpr int maxBands = 32;
    // Type numbers are zero-based positions in ParametricEQBandEditorPanel::typeNames.
    constexpr int peakType = 8;
    // Lies above the 1 to 999 that the list's handler takes as band numbers, so choosing "--"
    // clears the selection.
    constexpr int noneId = 1000;
    constexpr float lowShelfType = 3.0f, highShelfType = 9.0f;

    // Ends of the frequency axis as powers of ten, about 1.301 and 4.301, used to draw random
    // frequencies evenly on a log scale.
    const float lo = std::log10 (20.0f);
    const float hi = std::log10 (20000.0f);

    void makeKnob (zuRandomizableSlider& knob, const juce::String& name, const juce::String& suffix, int decimals, const juce::String& tooltip)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setName (name);
        knob.setTextValueSuffix (suffix);
        knob.setNumDecimalPlacesToDisplay (decimals);
        knob.setTooltip (tooltip);
    }

    // Copies the bits with memcpy because reading a float through an integer pointer is undefined
    // behaviour. The signature can then notice the smallest change in a value.
    juce::uint32 bitsOf (float value) noexcept
    {
        juce::uint32 bits = 0;
        std::memcpy (&bits, &value, sizeof bits);
        return bits;
    }

    // A magnitude of 1 gives 0 dB and 2 gives about 6 dB. The floor of 1e-40 turns silence into
    // about -800 dB instead of minus infinity, which could not be plotted.
    float responseDb (float magnitude) noexcept
    {
        return juce::jlimit (-1024.0f, 1024.0f, 20.0f * std::log10 (juce::jmax (magnitude, 1.0e-40f)));
    }

    // Returns the step of the first limit that holds the range. A range of 24 gives 6, so nine
    // lines from -24 to +24; above 384 the step is 192.
    float gridStep (float range) noexcept
    {
        constexpr std::pair<float, float> steps[] { { 6.0f, 2.0f }, { 12.0f, 3.0f }, { 24.0f, 6.0f }, { 48.0f, 12.0f }, { 96.0f, 24.0f }, { 192.0f, 48.0f }, { 384.0f, 96.0f } };
        for (const auto& [limit, step] : steps)
            if (range <= limit)
                return step;
        return 192.0f;
    }

    struct ResponseFrequencies
    {
        ResponseFrequencies()
        {
            // Spaced evenly on a log scale: index 0 is 20 Hz, index 199 is 20000 Hz, and
            // neighbours differ by about 3.5 percent.
            for (int i = 0; i < count; ++i)
                values[(size_t) i] = 20.0f * std::pow (1000.0f, static_cast<float> (i) / (count - 1));
        }
        static constexpr int count = 200;
        std::array<float, count> values {};
    };

    // Built on the first call and reused, so the range calculation and the drawn curve sample the
    // same frequencies without repeating the powers.
    const ResponseFrequencies& responseFrequencies()
    {
        static const ResponseFrequencies frequencies;
        return frequencies;
    }
} // namespace

ParametricEQComponent::ParametricEQComponent (zuCustomLookAndFeel* lf)
    : EffectPanelFrame (lf, { {}, "curveeq", true }), outputKnob (addSlider (zu::ids::parametricEq::output)), strengthKnob (addSlider (zu::ids::parametricEq::globalGain)), globalQKnob (addSlider (zu::ids::parametricEq::globalQ)), bandEditorHost (*this, lf, zu::zuExpandablePanelHost::below)
{
    eqgraph::hideSlotFrame (*this);
    // The timer is meant to run while the component is visible; visibilityChanged starts it.
    stopTimer();

    // The IDs become 1 to 4 in this order, and paintOverChildren tests for 2, 3 and 4, so entries
    // cannot be reordered on their own.
    fftModeCombo.addItemList ({ "Off", "Pre", "Post", "Both" }, 1);
    fftModeCombo.setSelectedId (1, juce::dontSendNotification);
    fftModeCombo.defaultItemId = 1;
    fftModeCombo.setTooltip ("Spectrum analyzer: Off/Pre-EQ/Post-EQ/Both");
    addAndMakeVisible (fftModeCombo);

    // When the host reports its panel hidden, the selection goes too, so no node stays marked
    // without an editor.
    bandEditorHost.onHidden = [this]
    { selectBand (-1); };

    // Global gain and Q change the height of the curve, so the axis has to be worked out again,
    // not just redrawn.
    const auto rangeChanged = [this]
    {
        dbRangeDirty = true;
        repaintGraph();
    };
    makeKnob (outputKnob, "Output", " dB", 1, "Output gain");
    makeKnob (strengthKnob, "Strength", " dB", 1, "Global gain range (max effect of per-node gain)");
    strengthKnob.setRange (0.0, 48.0, 0.1);
    strengthKnob.onValueChange = rangeChanged;
    makeKnob (globalQKnob, "Q", {}, 2, "Global Q multiplier (affects all bands)");
    globalQKnob.setRange (0.1, 18.0, 0.01);
    globalQKnob.setSkewFactorFromMidPoint (1.0);
    globalQKnob.onValueChange = rangeChanged;

    bandList.setTooltip ("Select a band to edit (double-click graph to add, select + delete to remove)");
    bandList.onChange = [this]
    {
        const int id = bandList.getSelectedId();
        // List IDs are band index plus one; 0 (nothing selected) and noneId both end up as -1.
        selectBand (id >= 1 && id <= 999 ? id - 1 : -1);
    };
    addAndMakeVisible (bandList);

    deleteBandButton.setButtonText ("x");
    deleteBandButton.setTooltip ("Delete selected band");
    deleteBandButton.onClick = [this]
    { deleteSelectedBand(); };
    addAndMakeVisible (deleteBandButton);
}

// Ends a gesture left open if the component goes away during a drag. onHidden is cleared before
// the panel is hidden, otherwise hiding could call selectBand on an object being destroyed.
ParametricEQComponent::~ParametricEQComponent()
{
    stopTimer();
    endNodeGestures();
    bandEditorHost.onHidden = nullptr;
    bandEditorHost.hidePanel();
    fftModeAttachment.reset();
}

// Can be called again: the old analyzer attachment is released before a new one is made, so it
// does not react while the new one sets the box.
void ParametricEQComponent::setup (dsp::ParametricEQ* effectObject, juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix, const juce::String& eqPrefix)
{
    parametricEq = effectObject;
    peqPrefix = idPrefix;
    setupFrame (effectObject, store, idPrefix);
    refreshBandList();

    fftModeAttachment.reset();
    // The analyzer mode may live under another prefix than the bands; an empty eqPrefix falls back
    // to idPrefix.
    const auto fftId = (eqPrefix.isNotEmpty() ? eqPrefix : idPrefix) + zu::ids::eqSlot::fftMode;
    if (store != nullptr && store->getParameter (fftId) != nullptr)
        fftModeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (*store, fftId, fftModeCombo);
}

void ParametricEQComponent::setBandParameter (int band, const juce::String& field, float value)
{
    if (parameterStore == nullptr || band < 0)
        return;
    auto* parameter = parameterStore->getParameter (peqPrefix + field + juce::String (band));
    if (parameter == nullptr)
        return;
    // A node drag holds its two parameters in gestures; every other change is one of its own.
    if (std::find (dragGestures.begin(), dragGestures.end(), parameter) != dragGestures.end())
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    else
        core::setParameterAsGesture (*parameter, parameter->convertTo0to1 (value));
}

// Changes the parameter and not the effect directly; the effect's own count is what the rest of
// this class reads.
void ParametricEQComponent::setNumBands (int count)
{
    if (parameterStore == nullptr)
        return;
    if (auto* parameter = parameterStore->getParameter (peqPrefix + zu::ids::parametricEq::numBandsInUse))
        core::setParameterAsGesture (*parameter, parameter->convertTo0to1 (static_cast<float> (count)));
}

float ParametricEQComponent::frequencyToX (float frequency) const noexcept
{
    return eqgraph::frequencyToX (frequency, static_cast<float> (graphArea.getX()), static_cast<float> (graphArea.getWidth()));
}

// Before the first layout the width is 0, and the guard then uses position 0 instead of dividing
// by it.
float ParametricEQComponent::xToFrequency (float px) const noexcept
{
    const float w = static_cast<float> (graphArea.getWidth());
    return eqgraph::positionToFrequency (w > 0.0f ? (px - static_cast<float> (graphArea.getX())) / w : 0.0f);
}

// The axis runs from -range at the bottom to +range at the top, so 0 dB is the middle. Values
// beyond the range land outside the graph, and range must not be 0.
float ParametricEQComponent::dbToY (float db, float range) const noexcept
{
    const float y = static_cast<float> (graphArea.getY()), h = static_cast<float> (graphArea.getHeight());
    return y + h - (db + range) / (2.0f * range) * h;
}

// Inverse of dbToY for the same range; a graph without height gives 0 dB.
float ParametricEQComponent::yToDb (float py, float range) const noexcept
{
    const float y = static_cast<float> (graphArea.getY()), h = static_cast<float> (graphArea.getHeight());
    return h > 0.0f ? (y + h - py) / h * 2.0f * range - range : 0.0f;
}

// A band's gain is a fraction of the global gain: a pointer at 12 dB with a global gain of 24
// gives 0.5. With the global gain at or near 0 the division would blow up, so the fraction is 0.
// Pointers beyond the reachable gain are held at -1 or 1.
float ParametricEQComponent::gainAt (float py, float range) const
{
    const float globalGain = parametricEq != nullptr ? parametricEq->getGlobalGain() : 0.0f;
    if (globalGain <= 0.01f)
        return 0.0f;
    return juce::jlimit (-1.0f, 1.0f, yToDb (py, range) / globalGain);
}

int ParametricEQComponent::nodeRadius() const noexcept
{
    return lookAndFeel != nullptr ? lookAndFeel->scaled (8.0f) : 8;
}

// Uses the frozen range during a drag, matching the axis that paintOverChildren draws at that
// time.
juce::Point<float> ParametricEQComponent::getNodePosition (int band) const
{
    if (parametricEq == nullptr)
        return {};
    const float range = isDragging && frozenDbRange > 0.0f ? frozenDbRange : dbRange;
    return { frequencyToX (parametricEq->getBandFrequency (band)), dbToY (parametricEq->getBandGainDb (band), range) };
}

// Accepts a distance of twice the drawn radius, which makes small nodes easier to grab. The quick
// test widens the graph by the same distance, so nodes on its edge can be caught from outside.
// Where nodes overlap, the lowest index wins; inactive bands cannot be hit, and -1 means no node.
int ParametricEQComponent::hitTestNode (int px, int py) const
{
    if (parametricEq == nullptr)
        return -1;
    const int r = nodeRadius();
    if (! graphArea.expanded (2 * r).contains (px, py))
        return -1;

    const juce::Point<float> pointer { static_cast<float> (px), static_cast<float> (py) };
    const int n = juce::jlimit (0, maxBands, parametricEq->getNumBands());
    for (int i = 0; i < n; ++i)
    {
        if (! parametricEq->isBandActive (i))
            continue;
        const juce::Point<float> node { frequencyToX (parametricEq->getBandFrequency (i)), dbToY (parametricEq->getBandGainDb (i), dbRange) };
        if (pointer.getDistanceFrom (node) <= static_cast<float> (2 * r))
            return i;
    }
    return -1;
}

juce::Rectangle<int> ParametricEQComponent::getRepaintArea() const
{
    if (graphArea.isEmpty())
        return graphArea;
    // Negative trims enlarge the area. The 28 on the left and 14 below cover the axis labels, and
    // the 10 at the top and right leave room for parts of nodes beyond the edge.
    return graphArea.withTrimmedLeft (-28).withTrimmedRight (-10).withTrimmedTop (-10).withTrimmedBottom (-14);
}

void ParametricEQComponent::mouseMove (const juce::MouseEvent& e)
{
    const int hit = hitTestNode (e.x, e.y);
    // Moves that stay on the same node, or stay off the nodes, cause no repaint.
    if (hit != hoveredBand)
    {
        hoveredBand = hit;
        repaintGraph();
    }
    if (hit >= 0)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else if (graphArea.contains (e.x, e.y))
        setMouseCursor (getPenCursor());
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

// A press that misses the nodes leaves the current selection alone.
void ParametricEQComponent::mouseDown (const juce::MouseEvent& e)
{
    draggedBand = hitTestNode (e.x, e.y);
    if (draggedBand < 0)
        return;
    selectBand (draggedBand);
    // Holding the range still keeps the axis from rescaling under the pointer, which would change
    // the gain that a given height stands for.
    frozenDbRange = dbRange;
    isDragging = true;
    beginNodeGestures (draggedBand);
}

// Opens a gesture on both parameters a drag will change and holds one user edit until the drag
// ends. Closing earlier gestures first keeps begin and end calls paired.
void ParametricEQComponent::beginNodeGestures (int band)
{
    endNodeGestures();
    dragEdit = core::holdUserEdit (parameterStore);
    // These names must give the same IDs that mouseDrag writes through bandFreq and bandGain;
    // otherwise setBandParameter would not find them in dragGestures and would make a separate
    // gesture of every step.
    for (const auto* field : { "Freq", "Gain" })
        if (auto* parameter = parameterStore != nullptr ? parameterStore->getParameter (bandId (field, band)) : nullptr)
        {
            parameter->beginChangeGesture();
            dragGestures.push_back (parameter);
        }
}

// exchange empties the list before the loop, so a second call, as from the destructor after
// mouseUp, ends nothing twice. The user edit is released after the gestures have closed.
void ParametricEQComponent::endNodeGestures()
{
    for (auto* parameter : std::exchange (dragGestures, {}))
        parameter->endChangeGesture();
    dragEdit.reset();
}

// Both coordinates are written on each event. The axis is marked dirty but stays frozen, so the
// new range is worked out in the first paint after the drag.
void ParametricEQComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! isDragging || draggedBand < 0 || parametricEq == nullptr)
        return;
    const float range = frozenDbRange > 0.0f ? frozenDbRange : dbRange;
    setBandParameter (draggedBand, zu::ids::parametricEq::bandFreq, xToFrequency (e.position.x));
    setBandParameter (draggedBand, zu::ids::parametricEq::bandGain, gainAt (e.position.y, range));
    dbRangeDirty = true;
    repaintGraph();
}

void ParametricEQComponent::mouseUp (const juce::MouseEvent&)
{
    endNodeGestures();
    isDragging = false;
    draggedBand = -1;
    // 0 stands for no frozen range, which the readers test along with isDragging.
    frozenDbRange = 0.0f;
}

void ParametricEQComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int band = hitTestNode (e.x, e.y);
    if (band < 0 || parameterStore == nullptr)
        return;
    // Steps from the stored value: the effect's Q includes the modulation offset, and writing that
    // back would make a modulated Q jump by the offset on every notch.
    auto* parameter = parameterStore->getParameter (bandId (zu::ids::parametricEq::bandQ, band));
    if (parameter == nullptr)
        return;
    const float base = parameter->convertFrom0to1 (parameter->getValue());
    // A stored Q of 0.50 and a wheel delta of 0.4 give 0.52. The limits match the range of the
    // editor's Q knob.
    setBandParameter (band, zu::ids::parametricEq::bandQ, juce::jlimit (0.1f, 1.0f, base + wheel.deltaY * 0.05f));
    repaintGraph();
}

// On a node this removes the band; on an empty part of the graph it adds one, unless 32 are in
// use. User edits are held together for the whole change.
void ParametricEQComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (parametricEq == nullptr || parameterStore == nullptr)
        return;

    const int hit = hitTestNode (e.x, e.y);
    const int n = parametricEq->getNumBands();
    const auto edit = core::holdUserEdit (parameterStore);
    if (hit >= 0)
    {
        removeBand (hit);
    }
    else if (graphArea.contains (e.x, e.y) && n < maxBands)
    {
        // With n bands in use, n is the index of the first free slot. Its values are written
        // before the count is raised, so the band does not come into use with old ones.
        setBandParameter (n, zu::ids::parametricEq::bandFreq, xToFrequency (e.position.x));
        setBandParameter (n, zu::ids::parametricEq::bandGain, gainAt (e.position.y, dbRange));
        setBandParameter (n, zu::ids::parametricEq::bandQ, 0.5f);
        setBandParameter (n, zu::ids::parametricEq::bandType, static_cast<float> (peakType));
        setNumBands (n + 1);
        refreshBandList();
        // selectBand turns an index at or above the effect's count into -1, so the count has to be
        // raised before this call.
        selectBand (n);
    }
    repaintGraph();
}

void ParametricEQComponent::deleteSelectedBand()
{
    if (selectedBand >= 0 && parametricEq != nullptr && parameterStore != nullptr)
        removeBand (selectedBand);
}

// Closes the gap left by a band. With four bands and index 1, band 2 moves to 1 and 3 to 2, slot 3
// gets default values and the count becomes 3. Locks are not consulted, since this moves bands
// rather than resetting them.
void ParametricEQComponent::removeBand (int index)
{
    if (parametricEq == nullptr || parameterStore == nullptr)
        return;
    const int n = parametricEq->getNumBands();
    if (n <= 0 || index < 0 || index >= n)
        return;
    // The bands' moves below are one undo step.
    const auto edit = core::holdUserEdit (parameterStore);

    // Modulation belongs to a parameter ID, so it stays behind rather than move with the bands.
    for (int j = index; j < n; ++j)
        resetBandModulation (j);
    parametricEq->removeBand (index);

    // The same move in the parameters, so that state, presets and slots hold what the graph shows.
    static constexpr const char* fields[] { zu::ids::parametricEq::bandType, zu::ids::parametricEq::bandFreq, zu::ids::parametricEq::bandGain, zu::ids::parametricEq::bandQ, zu::ids::parametricEq::bandActive };
    // Must run upwards: each slot is read as a source before the next round overwrites it.
    for (int j = index; j < n - 1; ++j)
        for (const auto* field : fields)
            if (auto* source = parameterStore->getParameter (bandId (field, j + 1)))
                setBandParameter (j, field, source->convertFrom0to1 (source->getValue()));
    // The freed slot would otherwise keep the values of the old last band.
    setBandParameter (n - 1, zu::ids::parametricEq::bandType, static_cast<float> (peakType));
    setBandParameter (n - 1, zu::ids::parametricEq::bandFreq, 1000.0f);
    setBandParameter (n - 1, zu::ids::parametricEq::bandGain, 0.0f);
    setBandParameter (n - 1, zu::ids::parametricEq::bandQ, 0.5f);
    setBandParameter (n - 1, zu::ids::parametricEq::bandActive, 1.0f);
    setNumBands (n - 1);

    // Indices have shifted, so the old selection could now point at another band.
    selectBand (-1);
    bandList.setSelectedId (0, juce::dontSendNotification);
    refreshBandList();
    repaintGraph();
}

// Null means there is no modulation to handle; callers test for it.
modulation::zuModulationManager* ParametricEQComponent::bandModulationManager() const
{
    return randomizationManager != nullptr ? randomizationManager->getModulationManager() : nullptr;
}

// Empty settings replace the stored ones for frequency, Q and gain, the three fields the editor
// registers as sliders.
void ParametricEQComponent::resetBandModulation (int band)
{
    if (auto* manager = bandModulationManager())
        for (const auto* field : { zu::ids::parametricEq::bandFreq, zu::ids::parametricEq::bandQ, zu::ids::parametricEq::bandGain })
            manager->setSettings (bandId (field, band), {});
}

// An index the effect does not have counts as no selection. Without an effect the list is rebuilt
// too, which leaves it empty.
void ParametricEQComponent::selectBand (int index)
{
    if (parametricEq == nullptr)
    {
        selectedBand = -1;
        updateBandEditor();
        refreshBandList();
        return;
    }
    if (index < 0 || index >= parametricEq->getNumBands())
        index = -1;
    selectedBand = index;
    updateBandEditor();
    // Silent, because the list's onChange calls this method and a notification would come straight
    // back.
    bandList.setSelectedId (index >= 0 ? index + 1 : 0, juce::dontSendNotification);
    repaintGraph();
}

// Clearing the list also loses its selection, so the selection is put back from selectedBand, or
// set to "--" when that band is no longer there.
void ParametricEQComponent::refreshBandList()
{
    bandList.clear (juce::dontSendNotification);
    if (parametricEq == nullptr)
        return;
    bandList.addItem ("--", noneId);
    const int n = parametricEq->getNumBands();
    for (int i = 1; i <= n; ++i)
        bandList.addItem (juce::String (i), i);
    bandList.setSelectedId (selectedBand >= 0 && selectedBand < n ? selectedBand + 1 : noneId, juce::dontSendNotification);
}

ParametricEQBandEditorPanel* ParametricEQComponent::getBandEditor() const
{
    return dynamic_cast<ParametricEQBandEditorPanel*> (bandEditorHost.getPanel());
}

// Has three outcomes: without a valid band the panel is hidden, an editor already showing is bound
// to the new band, and otherwise a new one is built and handed to the host.
void ParametricEQComponent::updateBandEditor()
{
    if (selectedBand < 0 || parametricEq == nullptr || parameterStore == nullptr || selectedBand >= parametricEq->getNumBands())
    {
        bandEditorHost.hidePanel();
        return;
    }

    // Used for new and rebound editors alike. Frequency and Q changes just redraw, while gain and
    // type changes also mark the axis for a new range.
    const auto connect = [this] (ParametricEQBandEditorPanel& editor)
    {
        const auto repaintOnly = [this]
        { repaintGraph(); };
        const auto rescale = [this]
        {
            dbRangeDirty = true;
            repaintGraph();
        };
        editor.onFrequencyChanged = repaintOnly;
        editor.onQChanged = repaintOnly;
        editor.onGainChanged = rescale;
        editor.onTypeChanged = rescale;
        editor.connectHandlers();
    };

    if (bandEditorHost.isShowing())
    {
        if (auto* editor = getBandEditor())
        {
            editor->setBand (selectedBand, parameterStore, peqPrefix);
            connect (*editor);
        }
        return;
    }

    auto editor = std::make_unique<ParametricEQBandEditorPanel> (lookAndFeel);
    // Bound before the callbacks are connected, so the values pushed in by the new attachments do
    // not count as edits. The steps below also need the parameter IDs set here.
    editor->setBand (selectedBand, parameterStore, peqPrefix);
    editor->stateMap = stateMap;
    editor->randomizationManager = randomizationManager;
    auto* manager = bandModulationManager();
    if (randomizationManager != nullptr)
    {
        editor->randomizationStrip.setRandomizationManager (randomizationManager);
        editor->randomizationStrip.setModulationManager (manager);
    }
    // setBand refreshed the lock display before the controls had a lock map, so it is refreshed
    // again once the map is set.
    if (stateMap != nullptr)
    {
        for (auto* knob : { &editor->freqKnob, &editor->qxKnob, &editor->gxKnob })
        {
            knob->lockMap = stateMap;
            knob->refreshRandomizableProperty();
        }
        editor->typeCombo.lockMap = stateMap;
        editor->typeCombo.updateRandomizableProperty();
    }
    if (manager != nullptr)
        for (auto* knob : { &editor->freqKnob, &editor->qxKnob, &editor->gxKnob })
            manager->registerSlider (knob);
    editor->onRandomizeBand = [this]
    { randomizeSelectedBand(); };
    editor->onResetBand = [this]
    { resetSelectedBand(); };
    connect (*editor);
    if (getHostParameterMenuCallback())
        installHostParameterMenuCallback (*editor, getHostParameterMenuCallback());

    // The move below empties the unique_ptr, so a plain pointer is kept for the last step; the
    // host owns the editor from then on.
    auto* shown = editor.get();
    bandEditorHost.showPanel (std::move (editor));
    bandEditorHost.setPanelDisabled (isDisabled);
    shown->setShowDisabledOverlay (isDisabled);
}

void ParametricEQComponent::setDisabled (bool disabled)
{
    // Kept as well as passed on, because an editor opened later takes its disabled state from this
    // flag.
    isDisabled = disabled;
    bandEditorHost.setPanelDisabled (disabled);
    repaint();
}

// Without a lock map nothing counts as locked.
bool ParametricEQComponent::isUnlocked (const juce::String& parameterID) const
{
    return stateMap == nullptr || zu::isRandomizable (*stateMap, parameterID);
}

// Draws new frequency, Q, gain and type for one band, leaving locked fields alone. The optional
// afterField callback gets the ID of the first three, which is how modulation is randomized along
// with them.
void ParametricEQComponent::randomizeBandValues (int band, const std::function<void (const juce::String&)>& afterField, float amount)
{
    // Below a full amount each value moves that part of the way towards its draw, in the
    // parameter's own 0..1 terms, as the registry moves the knobs.
    const auto moved = [&] (const juce::String& id, float drawn)
    {
        auto* parameter = parameterStore != nullptr ? parameterStore->getParameter (id) : nullptr;
        if (amount >= 1.0f || parameter == nullptr)
            return drawn;
        const auto from = parameter->getValue();
        // A parameter at 0.2 with a draw at 0.8 and an amount of 0.5 moves to 0.5, then goes back
        // to its own units. At a full amount the draw is used as it is.
        return parameter->convertFrom0to1 (from + amount * (parameter->convertTo0to1 (drawn) - from));
    };
    const auto draw = [&] (const char* field, auto valueFromRandom)
    {
        const auto id = bandId (field, band);
        if (isUnlocked (id))
            setBandParameter (band, field, moved (id, valueFromRandom (random().nextFloat())));
        // Runs for locked fields too, so a lock on the value does not by itself stop the callback.
        if (afterField)
            afterField (id);
    };
    // An even draw in log frequency: r = 0.5 gives about 632 Hz, not the 10010 Hz a linear draw
    // would give.
    draw (zu::ids::parametricEq::bandFreq, [] (float r)
          { return std::pow (10.0f, lo + r * (hi - lo)); });
    // Maps r to the Q range 0.1 to 1, and the gain draw below to -1 to 1.
    draw (zu::ids::parametricEq::bandQ, [] (float r)
          { return 0.1f + 0.9f * r; });
    draw (zu::ids::parametricEq::bandGain, [] (float r)
          { return 2.0f * r - 1.0f; });

    // Mostly peaks and shelves; now and then any type, "Off" included. A type changes only as often
    // as the amount says, as a registered box does.
    if (isUnlocked (bandId (zu::ids::parametricEq::bandType, band)) && (amount >= 1.0f || amount > random().nextFloat()))
    {
        const float r = random().nextFloat();
        // Gives a peak 60 percent of the time and each shelf 15 percent. The last 10 percent draws
        // evenly from the twelve types, which can yield a peak or shelf again.
        const float type = r < 0.6f ? static_cast<float> (peakType) : r < 0.75f ? lowShelfType
                                                                  : r < 0.9f    ? highShelfType
                                                                                : static_cast<float> (random().nextInt (12));
        setBandParameter (band, zu::ids::parametricEq::bandType, type);
    }
}

// Leaves locked fields and the band's active flag as they are, and does not touch its modulation.
void ParametricEQComponent::defaultBandValues (int band)
{
    const std::pair<const char*, float> defaults[] { { zu::ids::parametricEq::bandFreq, 1000.0f }, { zu::ids::parametricEq::bandQ, 0.5f }, { zu::ids::parametricEq::bandGain, 0.0f }, { zu::ids::parametricEq::bandType, static_cast<float> (peakType) } };
    for (const auto& [field, value] : defaults)
        if (isUnlocked (bandId (field, band)))
            setBandParameter (band, field, value);
}

// The selection is cleared first, which also hides the band editor. The registry then changes the
// panel's group, and the loop handles the bands in use, whose parameters have no permanent
// controls.
void ParametricEQComponent::randomizeParameters (float amount)
{
    if (parameterStore == nullptr || parametricEq == nullptr)
        return;
    selectBand (-1);
    if (randomizationManager != nullptr)
        randomizationManager->randomizeGroups ({ getGroup() }, amount);
    // The editor's global randomise reaches the bands only here, so they move by its amount once.
    const auto modulate = bandModulationStep (amount);
    const int n = parametricEq->getNumBands();
    for (int i = 0; i < n; ++i)
        randomizeBandValues (i, modulate, amount);
    repaintGraph();
}

// Keeps the number of bands and their modulation, unlike resetBands, which clears both.
void ParametricEQComponent::resetParametersToDefaults()
{
    if (parameterStore == nullptr || parametricEq == nullptr)
        return;
    selectBand (-1);
    if (randomizationManager != nullptr)
        randomizationManager->resetGroups ({ getGroup() });
    const int n = parametricEq->getNumBands();
    for (int i = 0; i < n; ++i)
        defaultBandValues (i);
    repaintGraph();
}

// Runs from this panel's strip and leaves the three global knobs alone. The amount goes to the
// modulation step; the values are drawn with the default amount of randomizeBandValues.
void ParametricEQComponent::randomizeBands (float amount)
{
    if (parameterStore == nullptr || parametricEq == nullptr)
        return;
    selectBand (-1);
    const auto modulate = bandModulationStep (amount);
    const int n = parametricEq->getNumBands();
    for (int i = 0; i < n; ++i)
        randomizeBandValues (i, modulate);
}

// Returns an empty function when the strip's modulation toggle is off or there is no manager, and
// randomizeBandValues then skips the step. The result refers to the strip, so it must not outlive
// this panel; callers use it at once.
std::function<void (const juce::String&)> ParametricEQComponent::bandModulationStep (float amount)
{
    auto& panelStrip = *getStrip();
    if (! panelStrip.modulationToggle.getToggleState() || bandModulationManager() == nullptr)
        return {};
    return [&panelStrip, amount] (const juce::String& id)
    { panelStrip.randomizeModulation (id, amount); };
}

// Goes through all 32 slots, not just those in use, so bands added afterwards do not meet old
// modulation. Locked fields keep their values, but the count still drops to 0.
void ParametricEQComponent::resetBands()
{
    if (parameterStore == nullptr || parametricEq == nullptr)
        return;
    selectBand (-1);
    for (int i = 0; i < maxBands; ++i)
    {
        resetBandModulation (i);
        defaultBandValues (i);
    }
    setNumBands (0);
    refreshBandList();
    repaintGraph();
}

// Passes no afterField, so the band's modulation stays as it is. The editor remains open, because
// the selection is not cleared.
void ParametricEQComponent::randomizeSelectedBand()
{
    if (selectedBand < 0 || parametricEq == nullptr || parameterStore == nullptr)
        return;
    randomizeBandValues (selectedBand);
    repaintGraph();
}

void ParametricEQComponent::resetSelectedBand()
{
    if (selectedBand < 0 || parametricEq == nullptr || parameterStore == nullptr)
        return;
    defaultBandValues (selectedBand);
    repaintGraph();
}

juce::StringArray ParametricEQComponent::getRandomizationGroups() const
{
    return { "global", getGroup(), "tone" };
}

void ParametricEQComponent::setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry)
{
    // Calls past EffectPanelFrame on purpose of the wiring below: the strip is connected and the
    // three knobs are wired by hand, with this panel's own tags.
    RandomizableEffectComponent::setRandomizationContext (map, registry);
    if (map == nullptr || registry == nullptr)
        return;

    connectStrip (*registry);
    auto& panelStrip = *getStrip();
    // These callbacks work on the bands alone; the global knobs are reached through their tags.
    panelStrip.setOnRandomize ([this] (float amount)
                               { randomizeBands (amount); });
    panelStrip.setOnReset ([this]
                           { resetBands(); });

    const auto tags = getRandomizationGroups();
    const std::pair<zuRandomizableSlider*, const char*> knobs[] { { &outputKnob, zu::ids::parametricEq::output }, { &globalQKnob, zu::ids::parametricEq::globalQ }, { &strengthKnob, zu::ids::parametricEq::globalGain } };
    for (const auto& [knob, suffix] : knobs)
        wireSlider (*knob, getParameterId (suffix), tags);
}

void ParametricEQComponent::configureControls()
{
    const std::pair<zuRandomizableSlider*, const char*> knobs[] { { &outputKnob, zu::ids::parametricEq::output }, { &globalQKnob, zu::ids::parametricEq::globalQ }, { &strengthKnob, zu::ids::parametricEq::globalGain } };
    // Parameter IDs depend on the prefix, so they are built here rather than in the constructor,
    // where the prefix is not yet known.
    for (const auto& [knob, suffix] : knobs)
    {
        sliderParameterHook (*knob, getParameterId (suffix));
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 40, 14);
    }
}

void ParametricEQComponent::setModulationManager (modulation::zuModulationManager* manager)
{
    EffectPanelFrame::setModulationManager (manager);
    // Registration is skipped for a null manager, while the base still receives it. The band knobs
    // are registered when their editor is built.
    if (manager != nullptr)
        for (auto* knob : { &outputKnob, &globalQKnob, &strengthKnob })
            manager->registerSlider (knob);
}

// Needs a look and feel, which is dereferenced without a check. Ends by placing the band editor,
// whose position has to follow this component.
void ParametricEQComponent::resized()
{
    const auto& lf = *lookAndFeel;
    const int knob = lf.scaled (60.0f), pad = lf.scaled (5.0f), button = lf.scaled (lf.smallButtonSize), top = lf.scaled (40.0f);
    const int width = getWidth();

    layoutFrame (lf.scaled (4.0f) + lf.scaled (30.0f));
    strengthKnob.setBounds (pad, top, knob, knob);
    globalQKnob.setBounds (knob + pad + pad, top, knob, knob);
    bandList.setBounds (pad, knob + top, lf.scaled (80.0f), button);
    deleteBandButton.setBounds (pad + lf.scaled (80.0f) + pad, knob + top, button, button);
    outputKnob.setBounds (width - knob - pad, top, knob, knob);
    fftModeCombo.setBounds (width - pad - lf.scaled (70.0f), knob + top, lf.scaled (70.0f), button);

    // At scale 1 and a width of 800 the graph starts at 158, is 567 wide and 86 high. The 28
    // leaves room for the dB labels on the left and the 14 for the frequency labels below.
    const int graphX = pad + pad + knob + knob + lf.scaled (28.0f);
    graphArea = { graphX, top, (width - knob - pad) - graphX - pad - pad, lf.scaled (100.0f) - lf.scaled (14.0f) };
    bandEditorHost.layoutPanel();
}

// A move without a change of size does not call resized, so the floating editor is placed here
// too.
void ParametricEQComponent::moved()
{
    bandEditorHost.layoutPanel();
}

// Hidden panels need no polling; the signature and the spectra are looked at again once the
// component is visible.
void ParametricEQComponent::visibilityChanged()
{
    if (isVisible())
        startTimerHz (30);
    else
        stopTimer();
}

// Mixes the bits of the values that shape the graph into one number, so a change is found without
// keeping a copy of each band. The mixing depends on order, so two bands trading places normally
// changes the result. Inactive bands are left out. It is a hash: equal signatures make a change
// unlikely but do not rule it out.
juce::uint64 ParametricEQComponent::computeBandStateSignature() const
{
    if (parametricEq == nullptr)
        return 0;
    const float globalGain = parametricEq->getGlobalGain();
    juce::uint64 h = static_cast<juce::uint32> (bitsOf (globalGain) + 0x9E3779B9u);
    const auto fold = [&h] (float v)
    { h ^= (static_cast<juce::uint64> (bitsOf (v)) + 0x9E3779B9u) + (h << 6) + (h >> 2); };

    const int n = juce::jlimit (0, maxBands, parametricEq->getNumBands());
    fold (globalGain);
    fold (parametricEq->getGlobalQ());
    // The count is included because bands without any active ones would otherwise add nothing.
    fold (static_cast<float> (n));
    for (int i = 0; i < n; ++i)
    {
        if (! parametricEq->isBandActive (i))
            continue;
        fold (parametricEq->getBandFrequency (i));
        fold (parametricEq->getBandGain (i));
        fold (parametricEq->getBandQ (i));
        fold (static_cast<float> (parametricEq->getBandType (i)));
    }
    return h;
}

// Gathers the reasons to redraw and repaints at most once per tick. While the spectrum is on, each
// tick repaints; otherwise a changed signature does.
void ParametricEQComponent::timerCallback()
{
    bool changed = false;
    if (parametricEq != nullptr && parametricEq->isSpectrumEnabled())
    {
        if (parametricEq->hasNewPreSpectrum())
        {
            // The data is copied before the flag is cleared, so the flag still marks it as new
            // while it is being read.
            parametricEq->copyPreSpectrum (preSpectrum.data());
            parametricEq->clearNewPreSpectrum();
        }
        if (parametricEq->hasNewPostSpectrum())
        {
            parametricEq->copyPostSpectrum (postSpectrum.data());
            parametricEq->clearNewPostSpectrum();
        }
        spectrumShown = true;
        changed = true;
    }
    else if (spectrumShown)
    {
        // When the analyzer is switched off the old spectrum is blanked once; spectrumShown keeps
        // later ticks from doing it again.
        preSpectrum.fill (0.0f);
        postSpectrum.fill (0.0f);
        spectrumShown = false;
        changed = true;
    }

    const auto signature = computeBandStateSignature();
    if (signature != bandStateSignature)
    {
        bandStateSignature = signature;
        dbRangeDirty = true;
        changed = true;
    }
    if (changed)
        repaintGraph();
}

// Finds the largest excursion from 0 dB that the graph has to show. Without bands it returns 48.
float ParametricEQComponent::computeDbRange() const
{
    if (parametricEq == nullptr || parametricEq->getNumBands() <= 0)
        return 48.0f;

    float top = 0.0f, bottom = 0.0f;
    const auto widen = [&] (float db)
    {
        top = juce::jmax (top, db);
        bottom = juce::jmin (bottom, db);
    };
    const int n = juce::jlimit (0, maxBands, parametricEq->getNumBands());
    for (int i = 0; i < n; ++i)
    {
        if (! parametricEq->isBandActive (i))
            continue;
        // Sampled at the band's own frequency, because a narrow peak can fall between two of the
        // 200 fixed points and be underrated.
        const float frequency = parametricEq->getBandFrequency (i);
        float magnitude = 1.0f;
        parametricEq->getMagnitudeResponse (&frequency, &magnitude, 1);
        widen (responseDb (magnitude));
        // The node is drawn at the band's own gain, which can differ from the summed curve there,
        // so it has to fit as well.
        widen (juce::jlimit (-1024.0f, 1024.0f, parametricEq->getBandGainDb (i)));
    }

    const auto& frequencies = responseFrequencies().values;
    std::array<float, ResponseFrequencies::count> magnitudes {};
    parametricEq->getMagnitudeResponse (frequencies.data(), magnitudes.data(), ResponseFrequencies::count);
    for (const float m : magnitudes)
        widen (responseDb (m));
    // The axis is symmetric, so the larger side decides: a top of 9 and a bottom of -15 pass 15
    // on.
    return eqgraph::dbRangeFor (juce::jmax (std::abs (top), std::abs (bottom)));
}

// Draws in layers, with background and grid first, then spectra, curve and nodes, so the nodes
// stay readable. Without an effect just the empty grid appears.
void ParametricEQComponent::paintOverChildren (juce::Graphics& g)
{
    if (graphArea.isEmpty() || lookAndFeel == nullptr)
        return;
    g.setColour (lookAndFeel->graphBackgroundColour);
    g.fillRect (graphArea);

    const bool frozen = isDragging && frozenDbRange > 0.0f;
    // Worked out here rather than at each change, so several changes between two paints cost one
    // calculation. During a drag the dirty flag is kept for later.
    if (! frozen && parametricEq != nullptr && dbRangeDirty)
    {
        dbRange = computeDbRange();
        dbRangeDirty = false;
    }
    const float range = frozen ? frozenDbRange : dbRange;

    paintGrid (g, range);
    if (parametricEq == nullptr)
        return;

    const int spectrumId = fftModeCombo.getSelectedId();
    const auto area = graphArea.toFloat();
    // Item IDs of the analyzer box: 2 is "Pre", 3 "Post" and 4 "Both".
    if (spectrumId == 2 || spectrumId == 4)
        eqgraph::drawSpectrum (g, preSpectrum, parametricEq->getSampleRate(), area, lookAndFeel->visualizerLeftColour);
    if (spectrumId == 3 || spectrumId == 4)
        eqgraph::drawSpectrum (g, postSpectrum, parametricEq->getSampleRate(), area, lookAndFeel->visualizerRightColour);

    if (parametricEq->getNumBands() > 0)
        paintResponse (g, range);
    paintNodes (g, range);
}

void ParametricEQComponent::paintGrid (juce::Graphics& g, float range) const
{
    const auto& lf = *lookAndFeel;
    const float x = static_cast<float> (graphArea.getX()), y = static_cast<float> (graphArea.getY());
    const float w = static_cast<float> (graphArea.getWidth()), h = static_cast<float> (graphArea.getHeight());
    const auto faint = lf.graphGridColour.withAlpha (lf.graphGridAlpha);

    constexpr std::pair<float, const char*> verticals[] { { 100.0f, "100" }, { 500.0f, "500" }, { 1000.0f, "1k" }, { 5000.0f, "5k" }, { 10000.0f, "10k" } };
    g.setColour (faint);
    for (const auto& line : verticals)
        g.drawVerticalLine (static_cast<int> (frequencyToX (line.first)), y, y + h);

    const float step = gridStep (range);
    // Repeated float additions can end slightly above the range, and the 0.001 still lets the top
    // line be drawn.
    for (float v = -range; v <= range + 0.001f; v += step)
    {
        // The 0 dB line gets the full grid colour; the tolerance allows for rounding in the
        // additions.
        g.setColour (std::abs (v) < 0.1f ? lf.graphGridColour : faint);
        g.drawHorizontalLine (static_cast<int> (dbToY (v, range)), x, x + w);
    }

    g.setColour (lf.textColour);
    g.setFont (lookAndFeel->getScaledFont (10.0f));
    // The box is 36 wide and starts 18 to the left, which centres the text on its line. It lies
    // below the graph, within the margin of getRepaintArea.
    for (const auto& line : verticals)
        g.drawText (line.second, static_cast<int> (frequencyToX (line.first)) - 18, graphArea.getBottom(), 36, 12, juce::Justification::centred);

    const auto rangeText = juce::String (static_cast<int> (range));
    g.setFont (lookAndFeel->getScaledFont (11.0f));
    g.drawText ("+" + rangeText, graphArea.getX() - 28, graphArea.getY(), 26, 14, juce::Justification::centredRight);
    g.drawText ("-" + rangeText, graphArea.getX() - 28, graphArea.getBottom() - 14, 26, 14, juce::Justification::centredRight);
    g.setFont (lookAndFeel->getScaledFont (10.0f));
    g.drawText ("0", graphArea.getX() - 28, static_cast<int> (y + h / 2.0f) - 6, 26, 12, juce::Justification::centredRight);
}

// Joins 200 points with straight lines; on the log axis they are evenly spaced. Relies on
// paintOverChildren having checked the effect and the look and feel.
void ParametricEQComponent::paintResponse (juce::Graphics& g, float range) const
{
    const auto& frequencies = responseFrequencies().values;
    std::array<float, ResponseFrequencies::count> magnitudes {};
    parametricEq->getMagnitudeResponse (frequencies.data(), magnitudes.data(), ResponseFrequencies::count);

    juce::Path path;
    for (int i = 0; i < ResponseFrequencies::count; ++i)
    {
        const juce::Point<float> p { frequencyToX (frequencies[(size_t) i]), dbToY (responseDb (magnitudes[(size_t) i]), range) };
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    g.setColour (lookAndFeel->graphLineColour);
    g.strokePath (path, juce::PathStrokeType (2.0f));
}

void ParametricEQComponent::paintNodes (juce::Graphics& g, float range) const
{
    const auto& lf = *lookAndFeel;
    const int r = nodeRadius();
    const float rf = static_cast<float> (r);
    g.setFont (lookAndFeel->getScaledFont (10.0f * lf.uiScale));

    const int n = juce::jlimit (0, maxBands, parametricEq->getNumBands());
    for (int i = 0; i < n; ++i)
    {
        if (! parametricEq->isBandActive (i))
            continue;
        // Placed with the same conversions that hitTestNode uses, so a node is grabbed where it is
        // seen.
        const juce::Point<float> node { frequencyToX (parametricEq->getBandFrequency (i)), dbToY (parametricEq->getBandGainDb (i), range) };
        const auto colour = i == selectedBand ? lf.fillColour : lf.randomizableColour;
        if (i == draggedBand || i == hoveredBand)
        {
            g.setColour (colour.withAlpha (0.3f));
            // The halo of the hovered or dragged node is 1.5 times the disc's radius and is drawn
            // first, so the disc covers its middle.
            g.fillEllipse (juce::Rectangle<float> (3.0f * rf, 3.0f * rf).withCentre (node));
        }
        const auto disc = juce::Rectangle<float> (2.0f * rf, 2.0f * rf).withCentre (node);
        g.setColour (colour);
        g.fillEllipse (disc);
        g.setColour (colour.brighter (0.3f));
        g.drawEllipse (disc, 1.5f);
        g.setColour (juce::Colours::white);
        // Numbers start at 1, as in the band list and the editor's title.
        g.drawText (juce::String (i + 1), static_cast<int> (node.x) - r, static_cast<int> (node.y) - r, 2 * r, 2 * r, juce::Justification::centred);
    }
}
} // namespace zu::gui
