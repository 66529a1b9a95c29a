#pragma once

#include "gui/widgets/TwoValueSlider.h"

namespace zu::gui
{
// A range on one rotary arc: the ends of the filled arc are the handles, each bound to its own
// parameter (minimum and maximum delay, sweep limits, crossover frequencies, filter corners).
class TwoValueRotarySlider : public TwoValueSlider,
                             public juce::SettableTooltipClient
{
public:
    static constexpr float startAngle = -2.34f;
    static constexpr float endAngle = 2.34f;
    static constexpr float angleSpan = endAngle - startAngle;

    struct Geometry
    {
        juce::Point<float> centre;
        float outerRadius = 0.0f, thickness = 0.0f, arcRadius = 0.0f;
    };

    TwoValueRotarySlider() = default;

    // Angle of a value (radians, 0 at twelve o'clock, clockwise positive); the start angle on an
    // empty range.
    float angleOfValue (double value) const;
    Geometry getGeometry() const;

protected:
    juce::Point<float> getEndPoint (double value) const override;
    DragStep dragStep (double current, juce::Point<float> delta, const juce::ModifierKeys& mods) const override;
    void paintControl (juce::Graphics&, zuCustomLookAndFeel&) override;
    juce::String formatValue (double value) const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TwoValueRotarySlider)
};
} // namespace zu::gui
