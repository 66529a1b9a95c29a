#pragma once

#include <array>
#include <cmath>

namespace zu::dsp
{
// One second- or first-order IIR section with a0 normalised to 1, made from JUCE's coefficient
// formulas without the reference-counted object, so the audio thread can remake it freely.
struct EqCoefficients
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    static EqCoefficients fromJuce (const std::array<float, 6>& c) noexcept;
    static EqCoefficients fromJuce (const std::array<float, 4>& c) noexcept;

    // Linear magnitude at a frequency in Hz (evaluated in double precision, as JUCE does).
    double magnitudeAt (double frequency, double sampleRate) const noexcept;
};

// Transposed direct form II, the form JUCE's IIR filter uses, for the parametric bands.
struct EqSection
{
    EqCoefficients c;
    float s1 = 0.0f, s2 = 0.0f;

    float processSample (float x) noexcept
    {
        const auto y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }

    void process (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = processSample (samples[i]);
    }

    void reset() noexcept { s1 = s2 = 0.0f; }

    // Non-finite input would otherwise stay in the state for good.
    void resetIfNotFinite() noexcept
    {
        if (! std::isfinite (s1 + s2))
            reset();
    }
};

// The parametric EQ's band kinds, in the order of its type parameter.
enum class EqBandType
{
    off,
    highPass,
    highPass6,
    lowShelf,
    bandPass,
    allPass,
    allPass6,
    notch,
    peak,
    highShelf,
    lowPass6,
    lowPass
};

// A parametric band as the user set it, before the limits the design applies.
struct ParametricBandSettings
{
    int type = (int) EqBandType::peak;
    float frequency = 1000.0f;
    float bandGain = 0.0f;
    float bandQ = 0.5f;
    float globalGain = 24.0f;
    float globalQ = 1.0f;
};

// The values a band's section is actually built from.
struct ParametricBandDesign
{
    float frequency, q, gainDb, gainFactor;

    static ParametricBandDesign from (const ParametricBandSettings& settings, double sampleRate) noexcept;
};

// Builds the section for a band (types outside the list give the all-pass).
EqCoefficients designParametricBand (const ParametricBandSettings& settings, double sampleRate) noexcept;
} // namespace zu::dsp
