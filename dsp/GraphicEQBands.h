#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <span>
#include <vector>

namespace zu::dsp
{
// The band counts a graphic EQ offers, as its "Bands" choice lists them.
inline constexpr std::array<int, 5> graphicBandCounts { 10, 15, 31, 61, 121 };
inline constexpr std::array<const char*, 5> graphicBandCountNames { "10", "15", "31", "61", "121" };

// The offered count nearest to any count (the lower one on a tie).
constexpr int nearestGraphicBandCount (int count) noexcept
{
    int best = graphicBandCounts[0];
    for (auto c : graphicBandCounts)
        if ((c > count ? c - count : count - c) < (best > count ? best - count : count - best))
            best = c;
    return best;
}

// The graphic EQ's band set: centre-frequency tables, band-count snapping and resampling, the
// seeds text, and matching the bands to an impulse response. Plain functions of their inputs.
class GraphicEqBands
{
public:
    static constexpr int maxBands = 256;
    static constexpr const auto& bandCounts = graphicBandCounts;
    // The largest seeds block either stored form can have (a count of 256 and its values).
    static constexpr int maxSeedsBytes = 4 + 4 * maxBands;
    static constexpr int legacySeedsBytes = 1024;
    static constexpr int maxImpulseSamples = 1 << 16;

    struct BandSet
    {
        int numBands = 31;
        std::array<float, maxBands> frequencies {};
        std::array<float, maxBands> values {};
        // Bumped when the section states must be zeroed (the audio thread does it).
        unsigned resetGeneration = 0;
    };

    static bool isBandCount (int count) noexcept;
    // 10, 15, 31, 61 or 121, the nearest in the table's bands of counts.
    static int snapBandCount (int count) noexcept;
    // The centre frequencies for one of the five counts (31 for any other).
    static std::span<const float> centreFrequencies (int count) noexcept;

    // Linear interpolation of oldCount values onto newCount positions; the last maps onto the last.
    static void resample (const float* oldValues, int oldCount, float* newValues, int newCount) noexcept;

    struct Seeds
    {
        enum class Form
        {
            invalid,
            legacy, // 1024 bytes: 256 values, no count
            counted
        };
        Form form = Form::invalid;
        int count = 0;
        std::array<float, maxBands> values {};
    };

    static juce::String encodeSeeds (const float* values, int count);
    // Checks the declared and the real length before decoding and rejects non-finite values.
    static Seeds decodeSeeds (const juce::String& text);

    // Band values in -1..1 following the response of an impulse response (largest deviation ±1).
    static void matchToImpulseResponse (const float* samples, int length, double sampleRate, const float* frequencies, int numBands, float* values);

    // The first channel of an audio file, at most maximumSamples of it; an error names what failed.
    static juce::Result readImpulseResponse (const juce::File& file, int maximumSamples, std::vector<float>& samples, double& sampleRate);
};
} // namespace zu::dsp
