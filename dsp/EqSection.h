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

// Direct form I: the recursion's critical path is one multiply-add per sample, which keeps long
// chains of sections (up to 121 per channel) cheap. The state is scrubbed after each block, since
// non-finite input would otherwise stay in it for good.
struct EqSection
{
    EqCoefficients c;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    void process (float* samples, int numSamples) noexcept
    {
        auto state = *this;
        for (int i = 0; i < numSamples; ++i)
            samples[i] = state.step (samples[i]);
        storeState (state);
    }

    // Two sections with the same coefficients, one per channel, in one loop: their recursions
    // then run side by side instead of one after the other.
    static void processPair (EqSection& left, EqSection& right, float* l, float* r, int numSamples) noexcept
    {
        auto a = left, b = right;
        for (int i = 0; i < numSamples; ++i)
        {
            l[i] = a.step (l[i]);
            r[i] = b.step (r[i]);
        }
        left.storeState (a);
        right.storeState (b);
    }

    // Several sections in series, one loop over the samples: each section does the same steps as
    // in process, but the recursions of the chain overlap instead of waiting for one another.
    template <int count>
    static void processChain (EqSection* const* sections, float* samples, int numSamples) noexcept
    {
        EqSection s[(size_t) count];
        for (int k = 0; k < count; ++k)
            s[k] = *sections[k];
        for (int i = 0; i < numSamples; ++i)
        {
            auto x = samples[i];
#pragma GCC unroll 8
            for (int k = 0; k < count; ++k)
                x = s[k].step (x);
            samples[i] = x;
        }
        for (int k = 0; k < count; ++k)
            sections[k]->storeState (s[k]);
    }

    // The same for a stereo pair of chains with matching coefficients.
    template <int count>
    static void processChainPair (EqSection* const* left, EqSection* const* right, float* l, float* r, int numSamples) noexcept
    {
        EqSection a[(size_t) count], b[(size_t) count];
        for (int k = 0; k < count; ++k)
        {
            a[k] = *left[k];
            b[k] = *right[k];
        }
        for (int i = 0; i < numSamples; ++i)
        {
            auto x = l[i], y = r[i];
#pragma GCC unroll 8
            for (int k = 0; k < count; ++k)
            {
                x = a[k].step (x);
                y = b[k].step (y);
            }
            l[i] = x;
            r[i] = y;
        }
        for (int k = 0; k < count; ++k)
        {
            left[k]->storeState (a[k]);
            right[k]->storeState (b[k]);
        }
    }

    void reset() noexcept { x1 = x2 = y1 = y2 = 0.0f; }

private:
    float step (float x) noexcept
    {
        const auto y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void storeState (const EqSection& state) noexcept
    {
        if (std::isfinite (state.x1 + state.x2 + state.y1 + state.y2))
        {
            x1 = state.x1, x2 = state.x2, y1 = state.y1, y2 = state.y2;
            return;
        }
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
