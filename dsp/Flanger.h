#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/EffectContract.h"
#include "dsp/ParameterBinding.h"
#include "dsp/ReadBeforeWriteLine.h"
#include "dsp/SmoothedModulatedParameter.h"
#include "dsp/SweptEffect.h"

#include <array>
#include <atomic>

namespace zu::dsp
{
// Stereo flanger: per side a delay line swept between a minimum and a maximum delay by an LFO
// (or, in the barberpole modes, two crossfaded taps on ramps), with feedback and a dry/wet mix.
class Flanger : public SweptEffect,
                public juce::AudioProcessorValueTreeState::Listener
{
public:
    Flanger();
    ~Flanger() override;

    void attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix);
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void prepare (double newSampleRate, int maximumBlockSize);
    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

    // Host tempo is limited to 20..300 BPM and synced rates to 0.01..20 Hz (see SweepControls).

    // Length of each delay line in samples (the longest delay it can give).
    int getDelayLineLength() const noexcept { return leftDelays[0].getMaximumDelay(); }

    const ParameterBinding& getParameterBinding() const noexcept { return binding; }

    SmoothedModulatedParameter minDelay { 1.0f }, maxDelay { 5.0f }, feedback { 0.0f }, mix { 0.5f };

private:
    using DelayLine = ReadBeforeWriteLine;

    static const std::array<ParameterEntry<Flanger>, 13> parameterTable;

    float delayFor (float position, const SweepValues& values) const noexcept;
    static float tapStep (DelayLine& line, float delaySamples, float input, float feedbackAmount) noexcept;
    void chunkWet (const SweepChunk& chunk, const float* left, const float* right, float* wetLeft, float* wetRight, int sweepMode) noexcept;
    void sideWet (std::array<DelayLine, 2>& lines, const SweepChunk& chunk, int side, const float* input, float* wet, int sweepMode) noexcept;

    ParameterBinding binding { *this };
    std::array<DelayLine, 2> leftDelays, rightDelays;
};
} // namespace zu::dsp
