#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace zu::dsp
{
// JUCE's reverb (juce::Reverb: eight parallel combs and four series all-passes per channel) with
// the same parameters, ramps and arithmetic, so the same samples, but run in short stretches: the
// all-passes as block loops, the combs without JUCE's integer division per line and sample. The
// reverb's six slot instances could not afford JUCE's own.
class ReverbTank
{
public:
    ReverbTank();

    void setParameters (const juce::Reverb::Parameters& newParameters) noexcept;
    const juce::Reverb::Parameters& getParameters() const noexcept { return parameters; }

    // Sizes the lines for the rate (allocates) and clears them.
    void setSampleRate (double sampleRate);
    void reset() noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

private:
    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;
    // The longest stretch; never longer than the shortest line, so that no line reads a sample
    // written in the same stretch.
    static constexpr int maximumStretch = 64;

    struct Line
    {
        float* data = nullptr;
        int size = 0;
        int index = 0;
    };

    struct Channel
    {
        std::array<Line, numCombs> combs;
        std::array<float, numCombs> combLast {};
        std::array<Line, numAllPasses> allPasses;
    };

    template <int numChannels>
    void processStretch (float* const* channels, int numSamples) noexcept;
    static void fillRamp (juce::SmoothedValue<float>& value, float* out, int numSamples) noexcept;
    template <size_t numChannels>
    static void runCombs (Channel* channel, const float* input, const float* damp, const float* feedback, float* const* out, int numSamples) noexcept;
    static void runAllPass (Line& line, float* samples, int numSamples) noexcept;
    void updateDamping() noexcept;

    juce::Reverb::Parameters parameters;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
    float gain = 0.0f;
    std::array<Channel, 2> channels;
    std::vector<float> memory;
    int stretch = 1;

    std::array<float, maximumStretch> input {}, damp {}, feedbackRamp {}, dry {}, wet1 {}, wet2 {};
    std::array<std::array<float, maximumStretch>, 2> wet {};
};
} // namespace zu::dsp
