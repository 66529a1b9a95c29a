#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace zu::dsp::tone
{
// juce::dsp::Oversampling<float> for two channels with half-band polyphase IIR stages at maximum
// quality and fractional latency: the same filter designs and arithmetic, so the same samples,
// but both channels run side by side with the all-pass states in registers. JUCE's keeps them in
// a buffer that every output write may alias, which made it most of the amplifier's cost.
class PolyphaseOversampler
{
public:
    static constexpr int numChannels = 2;

    // Designs the stages (allocates).
    explicit PolyphaseOversampler (int exponent);

    // Allocates the stages' buffers for blocks of up to maximumBlock base-rate samples.
    void initProcessing (int maximumBlock);
    void reset() noexcept;

    int getFactor() const noexcept { return 1 << (int) stages.size(); }

    // Upsamples numSamples of both channels; the result stays valid until the next call.
    void processSamplesUp (const float* const* input, int numSamples) noexcept;
    float* getUpsampled (int channel) noexcept { return stages.back().buffer[(size_t) channel].data(); }
    // Downsamples what getUpsampled holds (numSamples base-rate samples) into output.
    void processSamplesDown (float* const* output, int numSamples) noexcept;

private:
    // One cascade of first-order all-passes: direct-path coefficients, then delayed-path ones.
    struct Cascade
    {
        std::vector<float> coefficients;
        std::array<std::vector<float>, numChannels> state;
        int directStages = 0;
        void setUp (const juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure& design);
        void snapToZero() noexcept;
    };

    struct Stage
    {
        Cascade up, down;
        std::array<float, numChannels> delayDown {};
        std::array<std::vector<float>, numChannels> buffer;
    };

    std::vector<Stage> stages;
};
} // namespace zu::dsp::tone
