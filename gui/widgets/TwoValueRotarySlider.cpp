/*
 * Shows the range on an arc and converts between values, angles and pointer movement. Painting and
 * end-point lookup both go through angleOfValue and getGeometry, so the ends used for hit-testing
 * lie on the drawn arc. A drag runs the chain both ways: the current value becomes an angle, the
 * movement shifts it, and valueOfProportion turns it back into a value, which the base class snaps
 * and stores.
 */
#include "gui/widgets/TwoValueRotarySlider.h"

#include "gui/widgets/zuCustomLookAndFeel.h"

#include <cmath>

namespace zu::gui
{
namespace
{
    // The radius is the middle of the stroke, so half the width falls on either side of it.
    void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float width, const zuCustomLookAndFeel& lf)
    {
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        g.strokePath (arc, juce::PathStrokeType (width, lf.strokeJointStyle, lf.strokeEndCapStyle));
    }
} // namespace

float TwoValueRotarySlider::angleOfValue (double value) const
{
    if (getRangeMaximum() <= getRangeMinimum())
        return startAngle;
    // The middle of the travel, proportion 0.5, gives 0.5 * 4.68 - 2.34 = 0, which is straight up.
    return static_cast<float> (proportionOfValue (value)) * angleSpan + startAngle;
}

// At scale 1 with an offset of 5, a 100 x 100 control has its centre at (50, 45), outer radius 40,
// thickness 8 and arc radius 36. Taking off half the thickness keeps the stroke's outer edge on
// the outer radius.
TwoValueRotarySlider::Geometry TwoValueRotarySlider::getGeometry() const
{
    const auto ten = static_cast<float> (scaled (10.0f));
    const auto w = static_cast<float> (std::max (getWidth() - scaled (20.0f), 0));
    const auto h = static_cast<float> (std::max (getHeight() - scaled (20.0f), 0));
    auto* lf = getCustomLookAndFeel();
    const auto offset = static_cast<float> (scaled (lf != nullptr ? lf->knobCentreOffset : 5.0f));

    Geometry geometry;
    geometry.centre = { ten + w / 2.0f, ten + h / 2.0f - offset };
    geometry.outerRadius = std::min (w, h) / 2.0f;
    geometry.thickness = std::min (geometry.outerRadius / 2.0f, static_cast<float> (scaled (8.0f)));
    geometry.arcRadius = geometry.outerRadius - geometry.thickness / 2.0f;
    return geometry;
}

juce::Point<float> TwoValueRotarySlider::getEndPoint (double value) const
{
    const auto geometry = getGeometry();
    const auto a = angleOfValue (value);
    // Sine goes with x and minus cosine with y because angle 0 points up and screen y grows
    // downwards.
    return { geometry.centre.x + geometry.arcRadius * std::sin (a), geometry.centre.y - geometry.arcRadius * std::cos (a) };
}

TwoValueSlider::DragStep TwoValueRotarySlider::dragStep (double current, juce::Point<float> delta, const juce::ModifierKeys& mods) const
{
    // Only the stronger axis counts: right or up raises the value, and sideways movement counts
    // half. A delta of (6, -2) gives 3, and (1, -4) gives 4.
    const auto movement = std::abs (delta.x) > std::abs (delta.y) ? delta.x / 2.0f : -delta.y;
    // 200 pixels of vertical movement cover the whole arc (4.68 / 0.0234), or 2000 with Shift.
    // Ctrl divides either rate by 20.
    auto step = mods.isShiftDown() ? 0.00234f : 0.0234f;
    if (mods.isCtrlDown())
        step *= 0.05f;
    const auto angle = angleOfValue (current) + step * movement;
    // An angle past either end is held at the range limit by the clamp in valueOfProportion.
    return { valueOfProportion ((angle - startAngle) / angleSpan), movement };
}

void TwoValueRotarySlider::paintControl (juce::Graphics& g, zuCustomLookAndFeel& lf)
{
    const auto geometry = getGeometry();
    const auto c = geometry.centre;
    const auto r = geometry.arcRadius;
    const auto t = geometry.thickness;
    const auto low = angleOfValue (getMinValue());
    const auto high = angleOfValue (getMaxValue());

    g.setColour (lf.sliderTrackColour);
    strokeArc (g, c, r, startAngle, endAngle, 0.9f * t, lf);

    if (isEnabled())
    {
        if (colourOuterSegments)
        {
            g.setColour (lf.lowFillColour);
            strokeArc (g, c, r, startAngle, low, t, lf);
            g.setColour (lf.highFillColour);
            strokeArc (g, c, r, high, endAngle, t, lf);
        }
        g.setColour (lf.fillColour);
        strokeArc (g, c, r, low, high, t, lf);
    }

    if (isRandomizableShown())
    {
        g.setColour (lf.randomizableColour);
        strokeArc (g, c, r + t, startAngle, endAngle, std::max (1.0f, lf.markThickness * lf.uiScale), lf);
    }

    const auto drawModulation = [&] (bool active, float normalised, float endAngleOfValue)
    {
        if (! active)
            return;
        const auto m = normalised * angleSpan + startAngle;
        // Modulation beyond the range stays on the arc: a normalised 1.2 would be angle 3.276 and
        // is held at 2.34.
        const auto from = juce::jlimit (startAngle, endAngle, std::min (endAngleOfValue, m));
        const auto to = juce::jlimit (startAngle, endAngle, std::max (endAngleOfValue, m));
        if (to - from <= 0.01f)
            return;
        g.setColour (lf.modulationColour);
        strokeArc (g, c, r, from, to, 0.35f * t, lf);
    };
    drawModulation (isLowModulationActive(), getLowModulationValue(), low);
    drawModulation (isHighModulationActive(), getHighModulationValue(), high);
}

// A value that rounds to zero is written as zero, never as "-0.0".
juce::String TwoValueRotarySlider::formatValue (double value) const
{
    // Rounding comes first: -0.04 with one decimal becomes "-0.0", which reads back equal to zero
    // and is replaced by "0.0".
    const auto text = fixedText (value, numDecimalPlaces);
    return text.getDoubleValue() == 0.0 ? fixedText (0.0, numDecimalPlaces) : text;
}
} // namespace zu::gui
