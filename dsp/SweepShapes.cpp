/*
 * Computes the LFO shapes that are not inline and picks a shape by waveform index from two tables,
 * one for the sweeps and one for the tremolo.
 */
#include "dsp/SweepShapes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

namespace zu::dsp
{
namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    constexpr float twoOverPi = 0.63661975f;

    // The position in each table is the waveform index, so reordering entries changes which shape
    // an index selects.
    constexpr std::array<SweepShapes::Shape, 4> sweepShapes { &SweepShapes::sine, &SweepShapes::triangle, &SweepShapes::square, &SweepShapes::sawtooth };
    constexpr std::array<SweepShapes::Shape, 3> tremoloShapes { &SweepShapes::sine, &SweepShapes::tremoloTriangle, &SweepShapes::tremoloSquare };

} // namespace

float SweepShapes::triangle (float x) noexcept
{
    // Wraps into -pi..pi, then the outer quarters fold back: x = 3pi/4 gives (pi - 3pi/4) * 2/pi =
    // 0.5.
    const auto t = wrapPositive (x + pi, twoPi) - pi;
    if (t > pi / 2.0f)
        return (pi - t) * twoOverPi;
    if (t < -pi / 2.0f)
        return (-pi - t) * twoOverPi;
    return t * twoOverPi;
}

float SweepShapes::square (float x) noexcept
{
    return std::sin (x) >= 0.0f ? 1.0f : -1.0f;
}

float SweepShapes::tremoloTriangle (float x) noexcept
{
    // asin undoes sin only within -pi/2..pi/2 and mirrors beyond it, which gives the straight
    // slopes.
    return std::asin (std::sin (x)) * twoOverPi;
}

float SweepShapes::tremoloSquare (float x) noexcept
{
    return std::sin (x) > 0.0f ? 1.0f : -1.0f;
}

SweepShapes::Shape SweepShapes::sweepShape (int index) noexcept
{
    return index >= 0 && index < (int) sweepShapes.size() ? sweepShapes[(size_t) index] : nullptr;
}

SweepShapes::Shape SweepShapes::tremoloShape (int index) noexcept
{
    return index >= 0 && index < (int) tremoloShapes.size() ? tremoloShapes[(size_t) index] : nullptr;
}
} // namespace zu::dsp
