#pragma once

#include <array>
#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/ErbQuadratureBank.h"
#include "dsp/FractionalDelayTap.h"

namespace zu::dsp
{
// Replaces a stereo block by a mix of five voices: two and one octave down (slow delay-line heads),
// the input itself, one octave up (squared analytic ERB bands) and three times the frequency
// (cubed bands), then a 20 Hz high-pass.
class Octaver
{
public:
    static constexpr int numVoices = 5;

    void prepare (double sampleRate, int maxBlockSize);
    void process (float* left, float* right, int numSamples) noexcept;

    // Gain targets: two octaves down, one down, base, one up, "+2"; written from any thread.
    std::array<std::atomic<float>, numVoices> voiceGains { 0.0f, 0.0f, 0.5f, 0.0f, 0.0f };

private:
    enum Voice
    {
        minusTwo,
        minusOne,
        base,
        plusOne,
        plusTwo
    };

    using TapPair = std::array<FractionalDelayTap, 2>;

    void prepareTaps (TapPair& taps, float speed);
    void runShiftedVoices (int channel, const float* input, int numSamples, const std::array<bool, numVoices>& running) noexcept;
    void mixVoices (float* left, float* right, int numSamples) noexcept;

    std::array<juce::SmoothedValue<float>, numVoices> voiceSmoothers;
    std::array<ErbQuadratureBank, 2> plusOneBanks, plusTwoBanks;
    std::array<TapPair, 2> minusOneTaps, minusTwoTaps;
    // The same filter as juce::IIRFilter without its lock: only the audio thread touches it.
    std::array<juce::SingleThreadedIIRFilter, 2> highPass;
    juce::AudioBuffer<float> inputCopy, minusTwoOut, minusOneOut, plusOneOut, plusTwoOut;
    double sampleRate = 44100.0;
    int maxBlockSize = 512;
};
} // namespace zu::dsp
