#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/WaveshaperCurve.h"
#include "dsp/tone/Biquad.h"
#include "dsp/tone/LinkwitzRiley.h"
#include "dsp/tone/PolyphaseOversampler.h"

#include <array>
#include <memory>

namespace zu::dsp::tone
{
// The three-band saturating amplifier's signal path with plain setters: Linkwitz-Riley split,
// per-band asymmetry, soft clipper and curve paths (optionally anti-aliased), oversampling of the
// nonlinear part, band mix and output high-pass. The mono path, which never oversamples, is
// delayed by the same whole number of samples, so one latency figure holds for both layouts.
class SaturatorEngine
{
public:
    static constexpr int numBands = 3;
    static constexpr int maximumExponent = 4;

    struct Band
    {
        float asymmetry = 0.0f;
        float drive = 1.0f;
        float makeup = 1.0f;
        float knee = 1.0f;
        float wet = 1.0f;
        float dry = 0.0f;
        bool adaa = true;
    };

    struct Settings
    {
        std::array<Band, numBands> bands;
        float saturationMix = 1.0f;
        float waveshaperMix = 0.0f;
    };

    SaturatorEngine();

    // Base-rate samples of delay the oversamplers add at 2^exponent (truncated), 0 for exponent 0.
    static int latencyForExponent (int exponent) noexcept;

    // Allocates everything any exponent needs; the exponent can then change on the audio thread.
    void prepare (double sampleRate, int maximumBlockSize, int exponent);
    // Audio thread: switches to the prepared oversamplers of that exponent and clears all state.
    void setExponent (int exponent) noexcept;
    int getLatency() const noexcept { return latency; }

    // Each limited to 0.499 of the base rate.
    void setCrossovers (float lowMid, float midHigh) noexcept;

    void reset() noexcept;

    void processStereo (float* left, float* right, int numSamples, const Settings& settings, const WaveshaperCurve::Shape& shape) noexcept;
    // Never oversampled, output limited to -1..+1 and delayed by getLatency() samples.
    void processMono (float* samples, int numSamples, const Settings& settings, const WaveshaperCurve::Shape& shape) noexcept;

    // The first-order anti-aliased form of y / sqrt (y^2 + k), from the previous input p.
    static float clipAdaa (float p, float y, float k) noexcept
    {
        return (p + y) / (std::sqrt (p * p + k) + std::sqrt (y * y + k));
    }
    static float clip (float y, float k) noexcept { return y / std::sqrt (y * y + k); }
    static float applyAsymmetry (float x, float a) noexcept
    {
        if (a >= 0.0f)
            return x < 0.0f ? x * (1.0f - a) : x;
        return x >= 0.0f ? x * (1.0f + a) : x;
    }
    // applyAsymmetry (x, a) == x * scales[x < 0] with these scales, branch-free for the sample
    // loop, where the sign of a driven band is anybody's guess.
    static std::array<float, 2> asymmetryScales (float a) noexcept
    {
        if (a >= 0.0f)
            return { 1.0f, 1.0f - a };
        return { 1.0f + a, 1.0f };
    }

private:
    using HighPassState = BiquadStateOf<double>;
    using HighPassCoefficients = BiquadCoefficientsOf<double>;

    struct BandState
    {
        std::array<HighPassState, 2> highPass;
        HighPassState monoHighPass;
        std::array<float, 2> lastClipInput {};
        std::array<WaveshaperCurve::AdaaState, 2> curve {};
    };

    void splitBands (const float* input, int channel, int numSamples) noexcept;
    void processBand (int band, float* const* samples, int numChannels, int numSamples, const Band& settings, const Settings& all, const WaveshaperCurve::Shape& shape, bool mono) noexcept;
    void followShape (const WaveshaperCurve::Shape& shape) noexcept;
    void sumBands (float* output, int channel, int numSamples, bool limit) noexcept;
    void delayMono (float* samples, int numSamples) noexcept;

    double sampleRate = 44100.0;
    int maximumBlock = 0;
    int exponent = 0;
    int latency = 0;

    void forEachCrossover (auto&& fn) noexcept
    {
        fn (lowAtLowMid);
        fn (highAtMidHigh);
        fn (highAtLowMid);
        fn (lowAtMidHigh);
    }

    LinkwitzRiley<true> lowAtLowMid, lowAtMidHigh;
    LinkwitzRiley<false> highAtLowMid, highAtMidHigh;
    std::array<HighPassState, 2> outputHighPass;
    std::array<HighPassCoefficients, maximumExponent + 1> highPassAtRate; // 20 Hz at 2^n x rate
    std::array<BandState, numBands> bandStates;
    juce::AudioBuffer<float> bandBuffers[numBands];
    // [exponent - 1][band]; built in prepare for every exponent so a change never allocates.
    std::array<std::array<std::unique_ptr<PolyphaseOversampler>, numBands>, maximumExponent> oversamplers;
    const WaveshaperCurve::Shape* lastShape = nullptr;

    static constexpr int alignmentSize = 64;
    std::array<float, alignmentSize> monoDelay {};
    int monoDelayPosition = 0;
};
} // namespace zu::dsp::tone
