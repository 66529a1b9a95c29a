#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace zu::dsp
{
// The stateless pieces of the flanger's, phaser's and tremolo's sweeps: LFO shapes of x in
// -pi..pi (x = phase - pi), sweep positions and the barberpole tap weights.
struct SweepShapes
{
    using Shape = float (*) (float);

    // The sine and the sawtooth run every sample of the common sweeps, so they are inline.
    static float sine (float x) noexcept { return std::sin (x); }
    static float triangle (float x) noexcept;
    static float square (float x) noexcept;
    static float sawtooth (float x) noexcept { return wrapPositive (x, juce::MathConstants<float>::twoPi) / juce::MathConstants<float>::pi - 1.0f; }

    // The tremolo's own triangle and square (its square is -1 where the sine is exactly 0).
    static float tremoloTriangle (float x) noexcept;
    static float tremoloSquare (float x) noexcept;

    // Shape by waveform index: 0..3 for the flanger and phaser, 0..2 for the tremolo; null otherwise.
    static Shape sweepShape (int index) noexcept;
    static Shape tremoloShape (int index) noexcept;

    // Maps an oscillator output in -1..1 onto a sweep position in 0..1.
    static float position (float output) noexcept { return (output + 1.0f) / 2.0f; }

    // Fades a barberpole tap in and out around the point where its ramp wraps.
    static float tapWeight (float position) noexcept
    {
        constexpr float edgeWidth = 0.18f, fadeOutStart = 0.82f;
        if (position < edgeWidth)
            return position / edgeWidth;
        if (position > fadeOutStart)
            return 1.0f - (position - fadeOutStart) / edgeWidth;
        return 1.0f;
    }

    // The weighted mix of the two barberpole taps at their positions; run per sample, so inline.
    static float tapMix (float position0, float output0, float position1, float output1) noexcept
    {
        const auto w0 = tapWeight (position0);
        const auto w1 = tapWeight (position1);
        return (w0 * output0 + w1 * output1) / std::max (w0 + w1, 0.001f);
    }

    // fmod giving 0..modulus; fmod of a value already inside (-modulus, modulus) is the value itself,
    // which spares the library call for the oscillators' own -pi..pi range.
    static float wrapPositive (float value, float modulus) noexcept
    {
        const auto r = (value > -modulus && value < modulus) ? value : std::fmod (value, modulus);
        return r < 0.0f ? r + modulus : r;
    }
};
} // namespace zu::dsp
