#pragma once

#include "gui/widgets/TwoValueSlider.h"

namespace zu::gui
{
// The range control on a horizontal track; the same model and gestures as the rotary one.
class TwoValueHorizontalSlider : public TwoValueSlider
{
public:
    TwoValueHorizontalSlider() = default;

    juce::Rectangle<float> getTrackBounds() const;
    // Horizontal position of a value on the track (its left edge on an empty range).
    float positionOfValue (double value) const;

protected:
    juce::Point<float> getEndPoint (double value) const override;
    DragStep dragStep (double current, juce::Point<float> delta, const juce::ModifierKeys& mods) const override;
    void paintControl (juce::Graphics&, zuCustomLookAndFeel&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TwoValueHorizontalSlider)
};
} // namespace zu::gui
