/*
 * Shows a waveshaper's transfer curve as a square plot and lets the user change it by drawing on
 * it, choosing a preset or smoothing it. The curve is reached through a plain pointer that may be
 * null, and until setCurve supplies one the plot shows just its grid and edits do nothing. Each
 * edit first takes a hold from openEdit, changes the curve directly, then calls afterEdit to bring
 * the preset box back in line with the curve's preset index. Changes made elsewhere arrive through
 * the curve's onChange and end in refreshFromCurve on the message thread.
 */
#include "gui/panels/tone/WaveshaperCurveEditor.h"

#include "dsp/WaveshaperCurve.h"
#include "gui/widgets/EmbeddedResources.h"
#include "gui/widgets/SvgMouseCursor.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    // Table index 0 stands for input -1 and this index for input +1, so positions are scaled by
    // tableSize - 1 rather than tableSize.
    constexpr int lastIndex = dsp::WaveshaperCurve::tableSize - 1;
    constexpr int defaultPresetId = 2; // "Soft Clip"

    // gridAlpha fades the quarter lines and the diagonal; the two centre axes use the grid colour
    // as it is.
    struct PlotColours
    {
        juce::Colour background, grid, line;
        float gridAlpha;
    };

    PlotColours plotColours (const zuCustomLookAndFeel* lf)
    {
        if (lf == nullptr)
            return { juce::Colours::black, juce::Colours::grey, juce::Colours::white, 0.3f };
        return { lf->graphBackgroundColour, lf->graphGridColour, lf->graphLineColour, lf->graphGridAlpha };
    }
} // namespace

WaveshaperCurveEditor::WaveshaperCurveEditor (zuCustomLookAndFeel* lf)
    : lookAndFeel (lf)
{
    // Item ids are the preset index plus one, because a JUCE combo box reserves id 0 for "nothing
    // selected".
    for (int i = 0; i < dsp::WaveshaperCurve::numPresets; ++i)
        presetCombo.addItem (dsp::WaveshaperCurve::getPresetName (i), i + 1);
    presetCombo.setSelectedId (defaultPresetId, juce::dontSendNotification);
    presetCombo.setTooltip ("Waveshaper curve preset - or draw a custom curve on the graph");
    presetCombo.onChange = [this]
    { presetChosen(); };
    addAndMakeVisible (presetCombo);

    drawCursor = getPenCursor();

    smoothButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    smoothButton.setLookAndFeelPointer (lookAndFeel);
    smoothButton.setGradientColour (juce::Colour (100, 200, 255));
    smoothButton.setText ("smooth");
    smoothButton.setTooltip ("Click left for subtle smoothing, right for heavy smoothing");
    smoothButton.onAmount = [this] (float amount)
    { smoothClicked (amount); };
    addAndMakeVisible (smoothButton);
}

WaveshaperCurveEditor::~WaveshaperCurveEditor() = default;

void WaveshaperCurveEditor::setCurve (dsp::WaveshaperCurve* curveToEdit)
{
    curve = curveToEdit;
    if (curve != nullptr)
    {
        curve->editMode = 1;
        selectCurrentPreset();
        // A state, preset or slot may load the curve on any thread: only post, and find out on the
        // message thread whether this editor still exists.
        curve->onChange = [safeThis = SafePointer<WaveshaperCurveEditor> (this)]
        {
            juce::MessageManager::callAsync ([safeThis]
                                             {
                                                 if (auto* editor = safeThis.getComponent())
                                                     editor->refreshFromCurve(); });
        };
    }
    repaint();
}

// Runs from a posted message, so the curve may have been set to null since the change that
// triggered it.
void WaveshaperCurveEditor::refreshFromCurve()
{
    if (curve != nullptr)
        selectCurrentPreset();
    repaint();
}

// Needs a non-null curve, which its callers check. It sends no notification, since that would run
// presetChosen and load the preset over the curve being shown.
void WaveshaperCurveEditor::selectCurrentPreset()
{
    presetCombo.setSelectedId (curve->presetIndex + 1, juce::dontSendNotification);
}

void WaveshaperCurveEditor::setRandomizationContext (RandomizableStateMap* map)
{
    stateMap = map;
    if (map == nullptr)
        return;
    // No parameter carries this key: it only names the preset box's lock.
    presetCombo.lockMap = map;
    presetCombo.parameterID = "wsPreset";
    presetCombo.groupTags = { "global", "saturator", "tone" };
    presetCombo.updateRandomizableProperty();
    presetCombo.defaultItemId = defaultPresetId;
}

void WaveshaperCurveEditor::afterEdit()
{
    if (curve != nullptr && presetCombo.getSelectedId() != curve->presetIndex + 1)
        selectCurrentPreset();
}

core::ParameterUndoRecorder::EditHold WaveshaperCurveEditor::openEdit() const
{
    return holdEdit ? holdEdit() : nullptr;
}

void WaveshaperCurveEditor::presetChosen()
{
    // Id 0 means the box shows nothing; loading it would store an index no preset has.
    const auto id = presetCombo.getSelectedId();
    if (curve == nullptr || id < 1)
        return;
    // Held until the function returns, so the load and the box update both happen within the same
    // edit.
    const auto edit = openEdit();
    curve->loadPreset (id - 1);
    afterEdit();
    repaint();
}

// Maps the click position 0..1 to a pass count from 1 to 9999. The fourth power keeps the left
// side fine-grained: 0.5 gives 1 + int (624.875) = 625 passes, while 1.0 gives 9999. Out-of-range
// amounts are clamped first.
int WaveshaperCurveEditor::smoothingPasses (float amount)
{
    const auto a = static_cast<double> (juce::jlimit (0.0f, 1.0f, amount));
    return 1 + static_cast<int> (9998.0 * a * a * a * a);
}

void WaveshaperCurveEditor::smoothClicked (float amount)
{
    if (curve == nullptr)
        return;
    const auto edit = openEdit();
    curve->smooth (smoothingPasses (amount));
    afterEdit();
    repaint();
}

void WaveshaperCurveEditor::resized()
{
    const int h = getHeight();
    // The plot is a square with a 2 pixel margin; the clamp keeps the side from going negative
    // when the height is under 4.
    const int side = juce::jmax (0, h - 4);
    plotArea = { 2, 2, side, side };

    // The column follows the UI scale like the combo's and button's fonts do; at fixed pixels
    // their text would not fit above scale 1.
    const float s = lookAndFeel != nullptr ? lookAndFeel->uiScale : 1.0f;
    auto px = [s] (float k)
    { return static_cast<int> (k * s); };
    auto column = getLocalBounds();
    // The column starts after the square plot. With height 100 and scale 1.5 the offset is 100 +
    // 7, as px truncates 7.5, and the inset below adds 3 more.
    column.removeFromLeft (juce::jmin (h + px (5.0f), column.getWidth()));
    column = column.reduced (px (2.0f));
    presetCombo.setBounds (column.removeFromTop (juce::jmin (px (20.0f), column.getHeight())));
    column.removeFromTop (juce::jmin (px (4.0f), column.getHeight()));
    smoothButton.setBounds (column.removeFromTop (juce::jmin (px (20.0f), column.getHeight())));
}

void WaveshaperCurveEditor::paint (juce::Graphics& g)
{
    if (plotArea.getWidth() <= 0 || plotArea.getHeight() <= 0)
        return;

    const auto colours = plotColours (lookAndFeel);
    const auto left = static_cast<float> (plotArea.getX()), top = static_cast<float> (plotArea.getY());
    const auto width = static_cast<float> (plotArea.getWidth()), height = static_cast<float> (plotArea.getHeight());
    const auto right = left + width, bottom = top + height;

    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (plotArea);
    g.setColour (colours.background);
    g.fillRect (plotArea);

    // Quarter lines sit at inputs and outputs of -0.5 and 0.5: for 0.5 that is three quarters
    // across and one quarter down. The diagonal marks output equal to input, a reference for how
    // far the curve bends the signal.
    g.setColour (colours.grid.withAlpha (colours.gridAlpha));
    for (const auto v : { -0.5f, 0.5f })
    {
        g.drawVerticalLine (static_cast<int> ((v + 1.0f) / 2.0f * width + left), top, bottom);
        g.drawHorizontalLine (static_cast<int> ((1.0f - v) / 2.0f * height + top), left, right);
    }
    g.drawLine (left, bottom, right, top, 1.0f);

    g.setColour (colours.grid);
    g.drawVerticalLine (plotArea.getCentreX(), top, bottom);
    g.drawHorizontalLine (plotArea.getCentreY(), left, right);

    if (curve == nullptr)
        return;

    // A copy: a state load on a host's thread may be replacing the curve meanwhile.
    const auto table = curve->copyTable();
    juce::Path path;
    // A JUCE path stores three values per point: a marker, x and y.
    path.preallocateSpace (3 * dsp::WaveshaperCurve::tableSize);
    for (int i = 0; i <= lastIndex; ++i)
    {
        const juce::Point<float> p (static_cast<float> (i) / static_cast<float> (lastIndex) * width + left,
                                    (1.0f - table[static_cast<size_t> (i)]) / 2.0f * height + top);
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    g.setColour (colours.line);
    g.strokePath (path, juce::PathStrokeType (2.0f));
}

// Inverse of the mapping in paint: the plot's left edge gives x = -1 and its top gives y = +1. On
// a 200 pixel wide plot, offset 150 gives 150 / 200 * 2 - 1 = 0.5. Clamping lets a drag outside
// the plot run along its border, and the minimum size of 1 avoids dividing by zero.
juce::Point<float> WaveshaperCurveEditor::toCurve (juce::Point<int> pixel) const
{
    const auto width = static_cast<float> (juce::jmax (1, plotArea.getWidth()));
    const auto height = static_cast<float> (juce::jmax (1, plotArea.getHeight()));
    const auto x = static_cast<float> (pixel.x - plotArea.getX()) / width * 2.0f - 1.0f;
    const auto y = 1.0f - static_cast<float> (pixel.y - plotArea.getY()) / height * 2.0f;
    return { juce::jlimit (-1.0f, 1.0f, x), juce::jlimit (-1.0f, 1.0f, y) };
}

void WaveshaperCurveEditor::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (plotArea.contains (e.getPosition()) ? drawCursor : juce::MouseCursor::NormalCursor);
}

void WaveshaperCurveEditor::mouseDown (const juce::MouseEvent& e)
{
    if (curve == nullptr || ! plotArea.contains (e.getPosition()))
        return;

    const auto p = toCurve (e.getPosition());
    // Kept in a member so that one hold spans the whole stroke, from before the first table write
    // until mouseUp releases it.
    strokeEdit = openEdit();
    isDrawing = true;
    lastX = p.x;
    lastY = p.y;
    // Truncated, so the rightmost pixel column stays below the last index; a drag past the edge reaches it.
    curve->setTableValue (static_cast<int> ((p.x + 1.0f) * 0.5f * static_cast<float> (lastIndex)), p.y);
    repaint();
}

void WaveshaperCurveEditor::mouseDrag (const juce::MouseEvent& e)
{
    // Tests isDrawing rather than the pointer position, so a stroke begun inside the plot
    // continues outside it, while a drag begun elsewhere draws nothing.
    if (curve == nullptr || ! isDrawing)
        return;

    const auto p = toCurve (e.getPosition());
    // Joins the previous point to this one, since a fast drag skips pixels and would otherwise
    // leave table entries between them untouched.
    curve->drawLine (lastX, lastY, p.x, p.y);
    lastX = p.x;
    lastY = p.y;
    repaint();
}

void WaveshaperCurveEditor::mouseUp (const juce::MouseEvent&)
{
    // The preset box is brought up to date once per stroke, while the hold is still open.
    if (curve != nullptr && isDrawing)
        afterEdit();
    isDrawing = false;
    strokeEdit.reset();
}
} // namespace zu::gui
