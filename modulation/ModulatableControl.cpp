#include "modulation/ModulatableControl.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zu::modulation
{
juce::Rectangle<int> ModulatableControl::ModulationArc::areaBetween (float fromNormalised, float toNormalised) const
{
    // The look-and-feel leaves out arcs shorter than this, so one may appear or vanish next to the moved end.
    constexpr float shortestDrawnArc = 0.01f;
    const auto from = angleAt (juce::jlimit (0.0f, 1.0f, fromNormalised));
    const auto to = angleAt (juce::jlimit (0.0f, 1.0f, toNormalised));
    const auto first = std::min (from, to) - shortestDrawnArc;
    const auto last = std::max (from, to) + shortestDrawnArc;
    const auto inner = std::max (0.0f, radius - thickness / 2.0f);
    const auto outer = radius + thickness / 2.0f;

    auto left = centre.x, right = centre.x, top = centre.y, bottom = centre.y;
    bool any = false;
    const auto include = [&] (float angle)
    {
        for (const auto r : { inner, outer })
        {
            const auto x = centre.x + r * std::sin (angle);
            const auto y = centre.y - r * std::cos (angle);
            left = any ? std::min (left, x) : x;
            right = any ? std::max (right, x) : x;
            top = any ? std::min (top, y) : y;
            bottom = any ? std::max (bottom, y) : y;
            any = true;
        }
    };
    include (first);
    include (last);
    // The ring bulges furthest at the quarter turns it passes.
    const auto quarter = juce::MathConstants<float>::halfPi;
    for (auto k = std::ceil (first / quarter); k * quarter < last; k += 1.0f)
        include (k * quarter);

    // Room for square or round caps and antialiasing.
    const auto margin = thickness / 2.0f + 2.0f;
    return juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom).expanded (margin).getSmallestIntegerContainer();
}

float ModulatableControl::ModulationArc::visibleStep (float pixelsPerUnit) const noexcept
{
    const auto pixelsPerStep = (radius + thickness / 2.0f) * std::abs (endAngle - startAngle) * pixelsPerUnit;
    return pixelsPerStep > 0.0f ? 0.5f / pixelsPerStep : std::numeric_limits<float>::infinity();
}
} // namespace zu::modulation
