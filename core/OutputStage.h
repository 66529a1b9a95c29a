#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/ModulatedParameter.h"

namespace zu::core
{
// The processor's output stage: smoothed output gain and one-sided pan (both modulatable), the
// right-channel delay with its 64-sample crossfade, the right-channel inversion, and the final
// +6 dBFS clip. Missing parameters leave their last values in force.
class OutputStage
{
public:
    static constexpr int rightDelayRingSize = 1000;
    static constexpr int rightDelayCrossfadeLength = 64;
    static constexpr float hardClipLevel = 1.9952623f; // +6 dBFS

    OutputStage();

    // Binds the parameters and snaps both smoothers to the current gain and pan.
    void prepare (juce::AudioProcessorValueTreeState& parameters, double sampleRate);

    // Audio thread, once per block: the modulated gain and pan become the smoothers' targets.
    void updateTargets() noexcept;

    // Gain and, in stereo, pan, right delay and inversion over channels 0..numIn-1.
    void process (juce::AudioBuffer<float>& buffer, int numIn, int numSamples) noexcept;

    static void clip (juce::AudioBuffer<float>& buffer, int numIn, int numSamples) noexcept;

private:
    void processRightDelay (float* right, int numSamples) noexcept;

    struct RawValues
    {
        std::atomic<float>* outputGain = nullptr;
        std::atomic<float>* outputPan = nullptr;
        std::atomic<float>* invertRight = nullptr;
        std::atomic<float>* delayRightSamples = nullptr;
    } raw;

    zu::dsp::ModulatedParameter outputGainValue { 0.0f };
    zu::dsp::ModulatedParameter outputPanValue { 0.0f };
    std::atomic<float> outputGainTarget { 1.0f }, outputPanTarget { 0.0f };
    juce::SmoothedValue<float> outputGainSmoother { 1.0f }, outputPanSmoother { 0.0f };

    juce::AudioBuffer<float> rightDelayRing { 1, rightDelayRingSize };
    int rightDelayWritePosition = 0;
    int rightDelayCurrent = 0;
    int rightDelayCrossfade = 0;
};
} // namespace zu::core
