/*
 * Draws an EQ response over a log frequency axis and turns pointer strokes into band values. Each
 * paint reads the effect anew, sums one bell per band into a row of points, picks a dB range that
 * holds the result and scales the curve to it. The mouse handlers run the mapping backwards: x
 * gives a frequency, the height gives a level, and the effect sets the band near that frequency.
 * The dB range links the two directions: paint stores it, mouseDown freezes it and mouseUp lets it
 * follow the curve again.
 */
#include "gui/panels/tone/GraphicEQCurveGraph.h"

#include "dsp/GraphicEQ.h"
#include "gui/panels/EffectPanelFrame.h"
#include "gui/widgets/EmbeddedResources.h"
#include "gui/widgets/SvgMouseCursor.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

#include <cmath>

namespace zu::gui
{
namespace eqgraph
{
    namespace
    {
        // The axis ends as logarithms, about 1.301 and 4.301, so the width spans exactly three
        // decades.
        const float lo = std::log10 (20.0f);
        const float hi = std::log10 (20000.0f);
    } // namespace

    float frequencyToX (float frequency, float x, float w) noexcept
    {
        // Frequencies outside the axis land on its edges, and the clamp also keeps zero away from
        // the logarithm. 200 Hz is one decade above 20 Hz, so it falls a third of the way across.
        return x + (std::log10 (juce::jlimit (20.0f, 20000.0f, frequency)) - lo) / (hi - lo) * w;
    }

    float positionToFrequency (float t) noexcept
    {
        // The inverse of frequencyToX: t = 0.5 gives 10^2.801, about 632 Hz.
        return std::pow (10.0f, lo + juce::jlimit (0.0f, 1.0f, t) * (hi - lo));
    }

    float dbRangeFor (float peak) noexcept
    {
        // A peak exactly on a step stays there: 6 dB gives 6, 6.1 dB gives 12.
        for (const float step : { 6.0f, 12.0f, 24.0f, 48.0f, 96.0f, 192.0f, 384.0f, 512.0f })
            if (step >= std::abs (peak))
                return step;
        return 1024.0f;
    }

    void drawSpectrum (juce::Graphics& g, const Spectrum& levels, double sampleRate, juce::Rectangle<float> area, juce::Colour colour)
    {
        // At 48 kHz a bin is about 23.4 Hz wide, so bins 1 to 853 fall inside the axis and higher
        // ones are skipped. Bin 0 is 0 Hz and has no place on a log axis.
        const float binWidth = static_cast<float> (sampleRate / 2048.0);
        const float bottom = area.getBottom();
        juce::Path path;
        // The outline starts and ends on the bottom edge, so the fill covers the area under the
        // spectrum.
        path.startNewSubPath (area.getX(), bottom);
        for (int k = 1; k < spectrumBins; ++k)
        {
            const float frequency = static_cast<float> (k) * binWidth;
            if (frequency < 20.0f || frequency > 20000.0f)
                continue;
            // The height spans 80 dB: -80 or less lies on the bottom edge, 0 or more on the top,
            // and -20 at three quarters of the height.
            const float level = juce::jlimit (-80.0f, 0.0f, levels[(size_t) k]);
            path.lineTo (frequencyToX (frequency, area.getX(), area.getWidth()), bottom - (level + 80.0f) / 80.0f * area.getHeight());
        }
        path.lineTo (area.getRight(), bottom);
        path.closeSubPath();

        g.setColour (colour.withAlpha (0.15f));
        g.fillPath (path);
        g.setColour (colour.withAlpha (0.5f));
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }

    void hideSlotFrame (EffectPanelFrame& panel)
    {
        for (juce::Component* c : { static_cast<juce::Component*> (&panel.groupFrame), static_cast<juce::Component*> (&panel.enableButton), static_cast<juce::Component*> (&panel.inputMeter), static_cast<juce::Component*> (&panel.outputMeter) })
            c->setVisible (false);
    }

} // namespace eqgraph

namespace
{
    struct Label
    {
        float frequency;
        const char* text;
    };
    constexpr Label gridLabels[] { { 50.0f, "50" }, { 100.0f, "100" }, { 200.0f, "200" }, { 500.0f, "500" }, { 1000.0f, "1k" }, { 2000.0f, "2k" }, { 5000.0f, "5k" }, { 10000.0f, "10k" } };
} // namespace

GraphicEQCurveGraph::GraphicEQCurveGraph()
{
    setMouseCursor (getPenCursor());
}

void GraphicEQCurveGraph::computeResponse (std::array<float, curvePoints>& response) const
{
    // Without an effect the result is a flat 0 dB curve.
    response.fill (0.0f);
    if (effect == nullptr)
        return;

    // Strength is read with its modulation, so the drawn curve moves with it; Q is read as its
    // base value.
    const float strength = effect->strength.getModulatedValue();
    const float q2 = juce::square (effect->q.baseValue.load());
    // The clamp keeps the loop inside the band arrays whatever count is stored.
    const int n = juce::jlimit (0, dsp::GraphicEQ::maxBands, effect->numBands.load());

    std::array<float, curvePoints> frequency {};
    for (int i = 0; i < curvePoints; ++i)
        frequency[(size_t) i] = eqgraph::positionToFrequency (static_cast<float> (i) / (curvePoints - 1));

    for (int j = 0; j < n; ++j)
    {
        const float gain = strength * effect->bandValues[(size_t) j];
        const float centre = effect->bandFrequencies[(size_t) j];
        // A band with next to no gain adds nothing visible, and a centre of zero would be divided
        // by below.
        if (std::abs (gain) < 0.001f || centre <= 0.0f)
            continue;
        for (int i = 0; i < curvePoints; ++i)
        {
            const float f = frequency[(size_t) i];
            // Detune is 0 at the centre and has equal size an octave above and below. With Q = 2
            // and a gain of 12 dB, one octave away gives 2 - 0.5 = 1.5, so the band adds 12 / (1 +
            // 4 * 2.25) = 1.2 dB there.
            const float detune = f / centre - centre / f;
            response[(size_t) i] += gain / (1.0f + q2 * detune * detune);
        }
    }
}

void GraphicEQCurveGraph::paint (juce::Graphics& g)
{
    if (lookAndFeel == nullptr)
        return;
    auto& lf = *lookAndFeel;
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    g.setColour (lf.graphBackgroundColour);
    // The lowest 12 pixels stay free for the frequency labels.
    g.fillRect (x, y, w, juce::jmax (h - 12.0f, 0.0f));
    if (effect == nullptr)
        return;

    std::array<float, curvePoints> response {};
    computeResponse (response);
    // Both extremes start at 0, so a flat response gets the smallest range, 6 dB.
    float top = 0.0f, bottom = 0.0f;
    for (const float r : response)
    {
        top = juce::jmax (top, r);
        bottom = juce::jmin (bottom, r);
    }
    float range = eqgraph::dbRangeFor (juce::jmax (std::abs (top), std::abs (bottom)));
    // During a drag the scale holds still; otherwise a rising peak would change the level under a
    // resting pointer. dbRange is left alone meanwhile, and the curve is clipped to the frozen
    // range.
    if (isDragging && frozenDbRange > 0.0f)
        range = frozenDbRange;
    else
        dbRange = range;

    const float centreY = y + h / 2.0f;
    g.setColour (lf.graphGridColour);
    g.drawHorizontalLine (static_cast<int> (centreY), x, x + w);

    g.setFont (lf.getScaledFont (9.0f));
    for (const auto& label : gridLabels)
    {
        const float gx = eqgraph::frequencyToX (label.frequency, x, w);
        g.setColour (lf.graphGridColour.withAlpha (lf.graphGridAlpha));
        g.drawVerticalLine (static_cast<int> (gx), y, y + h - 12.0f);
        g.setColour (lf.textColour);
        g.drawText (label.text, static_cast<int> (gx - 15.0f), static_cast<int> (y + h - 12.0f), 30, 12, juce::Justification::centred, true);
    }

    g.setFont (lf.getScaledFont (10.0f));
    g.setColour (lf.textColour);
    const auto rangeText = juce::String (static_cast<int> (range));
    const float labelHeight = juce::jmin (h, 24.0f);
    g.drawText ("+" + rangeText, juce::Rectangle<float> (x, y, juce::jmin (w, 28.0f), juce::jmin (h, 14.0f)), juce::Justification::centredLeft);
    g.drawText ("-" + rangeText, juce::Rectangle<float> (x, y + h - labelHeight, juce::jmin (w, 28.0f), juce::jmin (labelHeight, 14.0f)), juce::Justification::centredLeft);

    const double sampleRate = effect->getSampleRate();
    // Mode 1 draws the pre spectrum, 2 the post, 3 both and 0 neither.
    if (spectrumMode == 1 || spectrumMode == 3)
        eqgraph::drawSpectrum (g, preSpectrum, sampleRate, bounds, lf.visualizerLeftColour);
    if (spectrumMode == 2 || spectrumMode == 3)
        eqgraph::drawSpectrum (g, postSpectrum, sampleRate, bounds, lf.visualizerRightColour);

    juce::Path curve;
    for (int i = 0; i < curvePoints; ++i)
    {
        // The range fills 45% of the height on each side of the centre. At a height of 200 and a
        // range of 12, +6 dB lies 45 pixels above the centre. applyPosition inverts this, so the
        // 0.45 must match there.
        const juce::Point<float> p { x + static_cast<float> (i) / (curvePoints - 1) * w, centreY - 0.45f * h * juce::jlimit (-1.0f, 1.0f, response[(size_t) i] / range) };
        if (i == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }
    g.setColour (lf.graphLineColour);
    g.strokePath (curve, juce::PathStrokeType (2.0f));
}

void GraphicEQCurveGraph::applyPosition (juce::Point<float> position)
{
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    if (effect == nullptr || w <= 0.0f || h <= 0.0f)
        return;

    const float frequency = eqgraph::positionToFrequency (position.x / w);
    // With a height of 200, a range of 12 and a strength of 24, a pointer at y = 55 means (100 -
    // 55) / 90 * 12 = 6 dB, a band value of 0.25.
    const float range = frozenDbRange > 0.0f ? frozenDbRange : dbRange;
    const float strength = effect->strength.baseValue.load();
    // A strength near zero cannot be divided by, so the band is then set flat.
    float value = 0.0f;
    // The height is a level in dB; the band value is that level in units of the strength.
    if (strength > 0.01f)
        value = juce::jlimit (-1.0f, 1.0f, (h / 2.0f - position.y) / (0.45f * h) * range / strength);
    effect->setBandValueNearFrequency (frequency, value);
}

void GraphicEQCurveGraph::mouseDown (const juce::MouseEvent& e)
{
    if (effect == nullptr)
        return;
    // The range is frozen before the first band changes, so the whole stroke is measured on the
    // scale the user saw when pressing.
    frozenDbRange = dbRange;
    isDragging = true;
    // Held until mouseUp, so the whole stroke is one undo step. Without a holdEdit callback the
    // drag still works, with an empty hold.
    dragEdit = holdEdit ? holdEdit() : nullptr;
    applyPosition (e.position);
    repaint();
}

void GraphicEQCurveGraph::mouseDrag (const juce::MouseEvent& e)
{
    // A drag whose press found no effect has no frozen range or hold, so it is ignored.
    if (effect == nullptr || ! isDragging)
        return;
    applyPosition (e.position);
    repaint();
}

void GraphicEQCurveGraph::mouseUp (const juce::MouseEvent&)
{
    // No check for an effect here: the hold must be released even if the effect went away during
    // the drag. The repaint then fits the range to the new curve.
    isDragging = false;
    frozenDbRange = 0.0f;
    dragEdit.reset();
    repaint();
}
} // namespace zu::gui
