#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace zu::dsp
{
// One channel of the spectral denoiser: 32 band-passes with their noise floors, smoothed band gains
// and learning peaks, stored band-wise so that four bands run per SSE2 instruction where it exists.
// A band's filter step is that of juce::IIRFilter::processSingleSampleRaw.
class DenoiserBandBank
{
public:
    static constexpr int numBands = 32;
    static constexpr float defaultNoiseFloor = 0.001f;
    static constexpr float minimumThreshold = 0.000001f;

    void setBandCoefficients (int band, const juce::IIRCoefficients& coefficients) noexcept;

    // Clears the filter states and the learning peaks, floors back to the default, gains to 0.
    void clear() noexcept;

    // One sample through every band; the result is the sum of the bands, each weighted by its gain
    // smoothed towards (level / threshold)^power while under factor x floor, else towards 1.
    float denoise (float input, float factor, float power, float attackCoeff, float releaseCoeff) noexcept;
    // The same for a block, in place: numSamples calls of denoise, taken pass by pass over the block
    // (filters, gain targets, smoothing) so that independent work overlaps. Bit for bit the same output.
    void denoiseBlock (float* samples, int numSamples, float factor, float power, float attackCoeff, float releaseCoeff) noexcept;

    // One sample through every band, keeping each band's largest absolute output.
    void learn (float input) noexcept;
    void clearLearnedPeaks() noexcept;
    // The peaks become the floors (never below minimumThreshold) and are cleared.
    void adoptLearnedPeaks() noexcept;

    float getNoiseFloor (int band) const noexcept { return noiseFloor[(size_t) band]; }
    float getBandGain (int band) const noexcept { return bandGain[(size_t) band]; }

    // (level / threshold)^power for level in [0, threshold] and power >= 1, to about 1e-5 relative; level
    // 0 gives 0. The gain law's arithmetic: a whole power up to 128 as products of level x (1 / threshold),
    // any other as 2^(power x (log2 level - log2 threshold)).
    static float powOfRatio (float level, float threshold, float power) noexcept;
    // x^power for x in [0, 1] in the same arithmetic.
    static float powBelowOne (float x, float power) noexcept;

private:
    using BandArray = std::array<float, numBands>;

    alignas (16) BandArray b0 {};
    alignas (16) BandArray b2 {};
    alignas (16) BandArray a1 {};
    alignas (16) BandArray a2 {};
    alignas (16) BandArray v1 {};
    alignas (16) BandArray v2 {};
    alignas (16) BandArray noiseFloor {};
    alignas (16) BandArray bandGain {};
    alignas (16) BandArray learnedPeak {};
};
} // namespace zu::dsp
