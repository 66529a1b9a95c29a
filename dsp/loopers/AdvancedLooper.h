#pragma once

#include "dsp/PassThroughEffect.h"

namespace zu::dsp
{
// Stand-in with the effect contract; passes audio through until its DSP is built.
class AdvancedLooper : public zu::dsp::PassThroughEffect
{
public:
    AdvancedLooper()
        : PassThroughEffect (nullptr) {}
    void prepare (double sampleRate, double maxSeconds)
    {
        PassThroughEffect::prepare (sampleRate, 0);
        recordingSeconds = maxSeconds;
        sendBuffer.setSize (2, 0);
        sendActive = false;
    }

    void processStereo (float* left, float* right, int numSamples) noexcept
    {
        sendActive = false;
        PassThroughEffect::processStereo (left, right, numSamples);
    }

    void processMono (float* samples, int numSamples) noexcept
    {
        sendActive = false;
        PassThroughEffect::processMono (samples, numSamples);
    }

    // Playback routed back to the input, one block long, and whether this block produced any.
    juce::AudioBuffer<float> sendBuffer;
    bool sendActive = false;
    double recordingSeconds = 0.0;
};
} // namespace zu::dsp
