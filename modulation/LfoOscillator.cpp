#include "modulation/LfoOscillator.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace zu::modulation
{
void LfoOscillator::prepare (double newSampleRate) noexcept
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
    {
        sampleRate = (float) newSampleRate;
        radiansPerHz = twoPi / sampleRate;
    }
    reset();
}

void LfoOscillator::reset() noexcept
{
    phase = 0.0f;
    frequency.reset (sampleRate, 0.05);
    increment = frequency.getCurrentValue() * radiansPerHz;
}

namespace
{
    // Four samples at a time as compiler vectors (SSE2 on x86-64), one sample at a time for the tail:
    // the shape functions below are written once for both, with the same operations in the same order.
    typedef float LfoFloat4 __attribute__ ((vector_size (16)));
    typedef int LfoInt4 __attribute__ ((vector_size (16)));

    inline float lfoSelect (bool condition, float a, float b) noexcept { return condition ? a : b; }
    inline LfoFloat4 lfoSelect (LfoInt4 condition, LfoFloat4 a, LfoFloat4 b) noexcept { return condition ? a : b; }
    inline float lfoAbs (float v) noexcept { return std::abs (v); }
    inline LfoFloat4 lfoAbs (LfoFloat4 v) noexcept { return (LfoFloat4) ((LfoInt4) v & 0x7fffffff); }
    inline float lfoCopySign (float magnitude, float sign) noexcept { return std::copysign (magnitude, sign); }
    inline LfoFloat4 lfoCopySign (LfoFloat4 magnitude, LfoFloat4 sign) noexcept
    {
        return (LfoFloat4) (((LfoInt4) magnitude & 0x7fffffff) | ((LfoInt4) sign & (int) 0x80000000));
    }

    template <typename V>
    V lfoConstant (float c) noexcept
    {
        return V {} + c;
    }

    constexpr float lfoPi = juce::MathConstants<float>::pi;
    constexpr float lfoTwoPi = juce::MathConstants<float>::twoPi;
    constexpr float lfoHalfPi = juce::MathConstants<float>::halfPi;

    // The oscillator's shape arguments lie in -pi..pi and its phase offset in 0..2pi, so y = x + offset
    // stays within -pi..3pi: comparisons replace the floor of the general reduction, and one
    // conditional subtraction that of the sine.
    template <typename V>
    [[gnu::always_inline]] inline V lfoWrapInRange (V y) noexcept
    {
        const V q = y / lfoTwoPi;
        const V whole = lfoSelect (q < 0.0f, lfoConstant<V> (-1.0f), lfoSelect (q < 1.0f, lfoConstant<V> (0.0f), lfoConstant<V> (1.0f)));
        const V r = y - lfoTwoPi * whole;
        return lfoSelect (r < lfoTwoPi, r, lfoConstant<V> (0.0f));
    }

    template <typename V>
    [[gnu::always_inline]] inline V lfoSine (V y) noexcept
    {
        y = lfoSelect (y >= lfoPi, y - lfoTwoPi, y);
        const V a = lfoAbs (y);
        const V b = lfoPi - a;
        return lfoCopySign (LfoOscillator::foldedSine (lfoSelect (b < a, b, a)), y);
    }

    template <typename Shape>
    void lfoShapeLoop (const float* x, float* out, int numSamples, float offset, float scale, Shape&& shape) noexcept
    {
        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
        {
            LfoFloat4 v;
            std::memcpy (&v, x + i, sizeof (v));
            const LfoFloat4 result = scale * shape (v + offset);
            std::memcpy (out + i, &result, sizeof (result));
        }
        for (; i < numSamples; ++i)
            out[i] = scale * shape (x[i] + offset);
    }
} // namespace

void LfoOscillator::shapeBlock (const float* x, float* out, int numSamples, float scale) const noexcept
{
    // Arguments outside the oscillator's own range take the general shapes.
    if (! (phaseOffset >= 0.0f && phaseOffset < twoPi))
    {
        for (int i = 0; i < numSamples; ++i)
            out[i] = scale * shapeAt (x[i]);
        return;
    }

    const auto offset = phaseOffset;
    switch (waveform)
    {
        case 1:
            lfoShapeLoop (x, out, numSamples, offset, scale, [] (auto y)
                          { return 1.0f - lfoAbs (lfoWrapInRange (y + lfoHalfPi) - lfoPi) * (2.0f / lfoPi); });
            break;
        case 2:
            lfoShapeLoop (x, out, numSamples, offset, scale, [] (auto y)
                          { return 1.0f - lfoWrapInRange (y) / lfoPi; });
            break;
        case 3:
            lfoShapeLoop (x, out, numSamples, offset, scale, [] (auto y)
                          { return lfoWrapInRange (y) / lfoPi - 1.0f; });
            break;
        case 4:
            lfoShapeLoop (x, out, numSamples, offset, scale, [] (auto y)
                          { return lfoSelect (lfoSine (y) >= 0.0f, lfoConstant<decltype (y)> (1.0f), lfoConstant<decltype (y)> (-1.0f)); });
            break;
        default:
            lfoShapeLoop (x, out, numSamples, offset, scale, [] (auto y)
                          { return lfoSine (y); });
            break;
    }
}

// A float addition rounds the exact sum to the result's binade grid. While the phase p and the sum
// stay within p's binade (below the wrap), p + increment therefore always adds the same number of grid
// units: the increment rounded to the grid, unless it lies exactly halfway, where the rounding goes to
// the even neighbour and alternates. The stretch is computed in whole grid units, exactly.
int LfoOscillator::advanceExactly (float* x, int maxSamples, float& last) noexcept
{
    const auto bits = std::bit_cast<uint32_t> (phase);
    const auto biasedExponent = (int) (bits >> 23);
    if (biasedExponent == 0 || biasedExponent >= 255)
        return 0;

    const auto units = (int32_t) ((bits & 0x7fffffu) | 0x800000u);
    const auto unit = std::ldexp (1.0, biasedExponent - 150);
    const auto stepUnits = (double) increment / unit;
    if (stepUnits - std::floor (stepUnits) == 0.5)
        return 0;

    constexpr double binadeTop = 16777216.0;
    const auto roundedStep = std::nearbyint (stepUnits);
    const auto wrapUnits = (double) twoPi / unit;
    // Step j of the stretch adds to the sum within the binade and lands below the wrap.
    const auto fits = [&] (int steps)
    {
        return (double) units + (steps - 1) * roundedStep + stepUnits < binadeTop && (double) units + steps * roundedStep < wrapUnits;
    };

    int steps = 0;
    if (roundedStep == 0.0)
        steps = fits (1) ? maxSamples : 0;
    else
    {
        const auto estimate = std::min ((binadeTop - stepUnits - (double) units) / roundedStep + 1.0, (wrapUnits - (double) units) / roundedStep);
        steps = estimate > 0.0 ? (int) std::min ((double) maxSamples, std::floor (estimate)) : 0;
        while (steps > 0 && ! fits (steps))
            --steps;
        while (steps < maxSamples && fits (steps + 1))
            ++steps;
    }
    if (steps == 0)
        return 0;

    const auto stride = (int32_t) roundedStep;
    const auto scale = (float) unit;
    if (x != nullptr)
    {
        int j = 0;
        const LfoInt4 laneUnits { units, units + stride, units + 2 * stride, units + 3 * stride };
        for (; j + 4 <= steps; j += 4)
        {
            const LfoInt4 at = laneUnits + j * stride;
            const LfoFloat4 v = __builtin_convertvector(at, LfoFloat4) * scale - lfoPi;
            std::memcpy (x + j, &v, sizeof (v));
        }
        for (; j < steps; ++j)
            x[j] = (float) (units + j * stride) * scale - lfoPi;
    }
    last = (float) (units + (steps - 1) * stride) * scale - lfoPi;
    phase = (float) (units + steps * stride) * scale;
    return steps;
}

// shapeBlock's sine is above zero exactly where its reduced argument is, except at pi, where the
// folded argument and so the sine are zero: the clock's sign needs no sine at all.
void LfoOscillator::clockIsPositive (const float* x, int32_t* positive, int numSamples) const noexcept
{
    if (! (phaseOffset >= 0.0f && phaseOffset < twoPi))
    {
        for (int i = 0; i < numSamples; ++i)
            positive[i] = shapeAt (x[i]) > 0.0f ? -1 : 0;
        return;
    }

    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        LfoFloat4 y;
        std::memcpy (&y, x + i, sizeof (y));
        y += phaseOffset;
        y = lfoSelect (y >= lfoPi, y - lfoTwoPi, y);
        const LfoInt4 result = (y > 0.0f) & (y != lfoPi);
        std::memcpy (positive + i, &result, sizeof (result));
    }
    for (; i < numSamples; ++i)
    {
        auto y = x[i] + phaseOffset;
        y = y >= lfoPi ? y - lfoTwoPi : y;
        positive[i] = y > 0.0f && y != lfoPi ? -1 : 0;
    }
}

void LfoOscillator::setShape (int newWaveform, float phaseOffsetRadians) noexcept
{
    waveform = newWaveform;
    phaseOffset = std::isfinite (phaseOffsetRadians) ? wrapToCycle (phaseOffsetRadians) : 0.0f;
}
} // namespace zu::modulation
