#pragma once

#include <array>
#include <cmath>

namespace zu::dsp::tone
{
// Normalised second-order coefficients, taken from JUCE's array factories the way JUCE's own
// Coefficients normalise them, so a design per block costs no allocation.
template <typename Value>
struct BiquadCoefficientsOf
{
    Value b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    // values: b0, b1, b2, a0, a1, a2 as juce::dsp::IIR::ArrayCoefficients return them.
    static BiquadCoefficientsOf fromArray (const std::array<Value, 6>& v) noexcept
    {
        const auto a0Inv = v[3] != Value (0) ? Value (1) / v[3] : Value (0);
        return { v[0] * a0Inv, v[1] * a0Inv, v[2] * a0Inv, v[4] * a0Inv, v[5] * a0Inv };
    }

    bool operator== (const BiquadCoefficientsOf&) const = default;
};

// Transposed direct form II state, computed exactly as juce::dsp::IIR::Filter does for order 2.
// Double precision keeps a 20 Hz section stable at oversampled rates in the megahertz.
template <typename Value>
struct BiquadStateOf
{
    Value s1 = 0, s2 = 0;

    float process (float input, const BiquadCoefficientsOf<Value>& c) noexcept
    {
        const auto x = (Value) input;
        const auto y = x * c.b0 + s1;
        s1 = (x * c.b1) - (y * c.a1) + s2;
        s2 = (x * c.b2) - (y * c.a2);
        return (float) y;
    }

    void processBlock (float* samples, int numSamples, const BiquadCoefficientsOf<Value>& c) noexcept
    {
        auto a = s1, b = s2;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = (Value) samples[i];
            const auto y = x * c.b0 + a;
            a = (x * c.b1) - (y * c.a1) + b;
            b = (x * c.b2) - (y * c.a2);
            samples[i] = (float) y;
        }
        s1 = a;
        s2 = b;
    }

    // Near-zero state is cleared after a run so the recursion stays out of denormal range.
    void snap() noexcept
    {
        if (std::abs (s1) <= Value (1.0e-8))
            s1 = 0;
        if (std::abs (s2) <= Value (1.0e-8))
            s2 = 0;
    }

    void reset() noexcept { s1 = s2 = 0; }
};

using BiquadCoefficients = BiquadCoefficientsOf<float>;
using BiquadState = BiquadStateOf<float>;
} // namespace zu::dsp::tone
