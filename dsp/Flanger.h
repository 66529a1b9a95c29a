#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/EnableCrossfade.h"
#include "dsp/ModulatedParameter.h"
#include "dsp/ParameterBinding.h"
#include "dsp/SmoothedModulatedParameter.h"
#include "dsp/SweepOscillator.h"

#include <array>
#include <atomic>

namespace zu::dsp
{
// Stereo flanger: per side a delay line swept between a minimum and a maximum delay by an LFO
// (or, in the barberpole modes, two crossfaded taps on ramps), with feedback and a dry/wet mix.
class Flanger : public juce::AudioProcessorValueTreeState::Listener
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

    // Host tempo, limited to 20..300 BPM; a tempo that is not a positive finite number is ignored.
    void setBpm (double newBpm) noexcept;
    void updateSyncedRates() noexcept;
    void updateWaveform() noexcept;

    // Length of each delay line in samples (the longest delay it can give).
    int getDelayLineLength() const noexcept { return leftDelays[0].getMaximumDelayInSamples(); }

    SmoothedModulatedParameter minDelay { 1.0f }, maxDelay { 5.0f }, feedback { 0.0f }, mix { 0.5f };
    std::atomic<int> waveform { 0 };
    std::atomic<bool> waveformChanged { false };
    std::atomic<int> mode { 0 };
    EnableCrossfade enableCrossfade;
    ModulatedParameter leftRate { 1.0f }, rightRate { 1.0f };
    std::atomic<bool> rateLinked { true }, tempoSync { false };
    std::atomic<int> leftNoteIndex { 7 }, rightNoteIndex { 7 };
    std::atomic<double> bpm { 120.0 };
    std::atomic<bool> meteringEnabled { false };
    std::atomic<float> inputPeak { 0.0f }, outputPeak { 0.0f };

private:
    using DelayLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

    struct SweepValues
    {
        float feedback, mix, minDelay, maxDelay;
    };

    void store (int index, float value, bool fromHost) noexcept;
    SweepValues nextSweepValues() noexcept;
    float tapStep (DelayLine& line, float position, float input, const SweepValues& values) noexcept;
    float sideOutput (std::array<DelayLine, 2>& lines, const std::array<float, 2>& positions, float input,
                      int sweepMode, const SweepValues& values) noexcept;

    ParameterBinding binding { *this };
    SweepOscillator sweep;
    std::array<DelayLine, 2> leftDelays, rightDelays;
    double sampleRate = 44100.0;
    float sampleRateFloat = 44100.0f;
    bool prepared = false;
};
} // namespace zu::dsp
