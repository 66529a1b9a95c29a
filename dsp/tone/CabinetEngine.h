#pragma once

#include "dsp/tone/Biquad.h"

#include <array>

namespace zu::dsp::tone
{
// The cabinet's fixed IIR chain: up to eight identical high-pass sections, a low shelf, nine peaks,
// a high shelf, up to eight identical low-pass sections and an output gain. Designs are plain
// values computed in place (JUCE's array factories), so updating them per block never allocates.
class CabinetEngine
{
public:
    static constexpr int maximumCascade = 8;
    static constexpr int numPeaks = 9;

    struct Section
    {
        float frequency, gain, q; // gain in dB, unused by the pass filters
    };

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    // Each recomputes its design only when its inputs changed (nothing while the rate is not positive).
    void setHighPass (float frequency, float q) noexcept;
    void setLowShelf (Section section) noexcept;
    void setPeak (int index, Section section) noexcept;
    void setHighShelf (Section section) noexcept;
    void setLowPass (float frequency, float q) noexcept;

    // Counts are clamped to 1..8; gain is a linear factor.
    void processStereo (float* left, float* right, int numSamples, int highPassCount, int lowPassCount, float gain) noexcept;
    void processMono (float* samples, int numSamples, int highPassCount, int lowPassCount, float gain) noexcept;

    static float decibelsToGain (float decibels) noexcept;

    // The designs in processing order (high-pass, low shelf, peaks 1-9, high shelf, low-pass).
    const BiquadCoefficients& getDesign (int index) const noexcept { return designs[(size_t) index]; }

private:
    static constexpr size_t highPassIndex = 0, lowShelfIndex = 1, firstPeakIndex = 2,
                            highShelfIndex = firstPeakIndex + numPeaks, lowPassIndex = highShelfIndex + 1,
                            numDesigns = lowPassIndex + 1;

    // Per channel: 8 high-pass, low shelf, 9 peaks, high shelf, 8 low-pass states.
    struct ChannelState
    {
        std::array<BiquadState, maximumCascade> highPass;
        BiquadState lowShelf;
        std::array<BiquadState, numPeaks> peaks;
        BiquadState highShelf;
        std::array<BiquadState, maximumCascade> lowPass;
    };

    template <int numChannels>
    void run (float* const* channels, int numSamples, int highPassCount, int lowPassCount, float gain) noexcept;

    bool designChanged (size_t index, Section section) noexcept;

    double sampleRate = 0.0;
    std::array<BiquadCoefficients, numDesigns> designs {};
    std::array<Section, numDesigns> designedFor {};
    std::array<bool, numDesigns> designed {};
    std::array<ChannelState, 2> channels {};
};
} // namespace zu::dsp::tone
