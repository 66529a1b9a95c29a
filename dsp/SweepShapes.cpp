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

    // fmod giving 0..modulus; fmod of a value already inside (-modulus, modulus) is the value itself,
    // which spares the library call for the oscillators' own -pi..pi range.
    float wrapPositive (float value, float modulus) noexcept
    {
        const auto r = (value > -modulus && value < modulus) ? value : std::fmod (value, modulus);
        return r < 0.0f ? r + modulus : r;
    }

    constexpr std::array<SweepShapes::Shape, 4> sweepShapes { &SweepShapes::sine, &SweepShapes::triangle, &SweepShapes::square, &SweepShapes::sawtooth };
    constexpr std::array<SweepShapes::Shape, 3> tremoloShapes { &SweepShapes::sine, &SweepShapes::tremoloTriangle, &SweepShapes::tremoloSquare };

} // namespace

float SweepShapes::sine (float x) noexcept
{
    return std::sin (x);
}

float SweepShapes::triangle (float x) noexcept
{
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

float SweepShapes::sawtooth (float x) noexcept
{
    return wrapPositive (x, twoPi) / pi - 1.0f;
}

float SweepShapes::tremoloTriangle (float x) noexcept
{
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
