/*
 * Lays a two-ended range out as a straight track, paints it and turns sideways pointer movement
 * into values. The base class keeps the two values and handles the mouse, and calls in here for an
 * end's position, for the value a drag step leads to and for the painting. Each of these starts
 * from the same track rectangle, computed afresh from the current size and scale, so hit-testing,
 * dragging and drawing agree without a stored layout.
 */
#include "gui/widgets/TwoValueHorizontalSlider.h"

#include "gui/widgets/zuCustomLookAndFeel.h"

#include <cmath>

namespace zu::gui
{
// The track runs to the right edge and is centred between a top margin and the value row. At scale
// 1 a 200 x 60 control has its row at y = 40, so the band is 10 to 40 and the track is x 10, y 21,
// 190 wide, 8 high.
juce::Rectangle<float> TwoValueHorizontalSlider::getTrackBounds() const
{
    const auto w = getWidth();
    // Capped at the width, so that a very narrow control gets an empty track instead of a negative
    // width.
    const auto left = std::min (w, scaled (10.0f));
    const auto bandTop = scaled (10.0f);
    const auto bandBottom = getValueRowBounds().getY();
    const auto height = static_cast<float> (scaled (8.0f));
    const auto top = static_cast<float> (bandTop) + (static_cast<float> (bandBottom - bandTop) - height) / 2.0f;
    return { static_cast<float> (left), top, static_cast<float> (w - left), height };
}

float TwoValueHorizontalSlider::positionOfValue (double value) const
{
    const auto track = getTrackBounds();
    if (getRangeMaximum() <= getRangeMinimum())
        return track.getX();
    return track.getX() + track.getWidth() * static_cast<float> (proportionOfValue (value));
}

juce::Point<float> TwoValueHorizontalSlider::getEndPoint (double value) const
{
    return { positionOfValue (value), getTrackBounds().getCentreY() };
}

TwoValueSlider::DragStep TwoValueHorizontalSlider::dragStep (double current, juce::Point<float> delta, const juce::ModifierKeys& mods) const
{
    // A drag across the full track covers the full range: on 190 pixels and a range of 0 to 100,
    // 19 pixels add 10, or 1 with Shift and 0.5 with Ctrl.
    const auto width = getTrackBounds().getWidth();
    const auto factor = mods.isCtrlDown() ? 0.05 : (mods.isShiftDown() ? 0.1 : 1.0);
    const auto change = width > 0.0f ? delta.x * factor / width : 0.0;
    const auto minimum = getRangeMinimum();
    const auto span = getRangeMaximum() - minimum;
    const auto skew = getSkewFactor();

    // With a skew the step is added to the position, not to the value, so the end keeps pace with
    // the pointer. For 0 to 100 and skew 0.5, value 25 sits at 0.5; a change of 0.1 gives 0.6,
    // which is value 36.
    if (skew != 1.0 && skew > 0.0 && span > 0.0)
    {
        const auto p = juce::jlimit (0.0, 1.0, std::pow ((current - minimum) / span, skew) + change);
        return { minimum + span * std::pow (p, 1.0 / skew), delta.x };
    }
    // May lie outside the range; the caller's snapValue clamps it.
    return { current + change * span, delta.x };
}

void TwoValueHorizontalSlider::paintControl (juce::Graphics& g, zuCustomLookAndFeel& lf)
{
    const auto track = getTrackBounds();
    const auto low = positionOfValue (getMinValue());
    const auto high = positionOfValue (getMaxValue());
    const auto span = [&track] (float from, float to)
    { return juce::Rectangle<float> (from, track.getY(), std::max (0.0f, to - from), track.getHeight()); };

    g.setColour (lf.sliderTrackColour);
    g.fillRect (track);

    if (isEnabled())
    {
        if (colourOuterSegments)
        {
            g.setColour (lf.lowFillColour);
            g.fillRect (span (track.getX(), low));
            g.setColour (lf.highFillColour);
            g.fillRect (span (high, track.getRight()));
        }
        g.setColour (lf.fillColour);
        g.fillRect (span (low, high));
    }

    if (isRandomizableShown())
    {
        // The mark is a bracket along the top and left of the track, at least one pixel thick at
        // small scales.
        const auto t = std::max (1.0f, lf.markThickness * lf.uiScale);
        const auto four = static_cast<float> (scaled (4.0f));
        const juce::Point<float> corner (track.getX() - four, track.getY() - four);
        g.setColour (lf.randomizableColour);
        g.fillRect (juce::Rectangle<float> (corner.x, corner.y, track.getWidth() + four, t));
        g.fillRect (juce::Rectangle<float> (corner.x, corner.y, t, track.getHeight() + four));
    }

    const auto barHeight = static_cast<float> (scaled (3.2f));
    const auto barBottom = track.getY() - static_cast<float> (scaled (2.0f));
    const auto drawModulation = [&] (bool active, float normalised, float endPosition)
    {
        if (! active)
            return;
        // The modulation value is used directly as a proportion of the track; the skew is not
        // applied to it here.
        const auto modulated = track.getX() + track.getWidth() * normalised;
        const auto from = std::min (endPosition, modulated);
        const auto to = std::max (endPosition, modulated);
        if (to - from <= 1.0f)
            return;
        g.setColour (lf.modulationColour);
        g.fillRect (juce::Rectangle<float> (from, barBottom - barHeight, to - from, barHeight));
    };
    drawModulation (isLowModulationActive(), getLowModulationValue(), low);
    drawModulation (isHighModulationActive(), getHighModulationValue(), high);
}
} // namespace zu::gui
