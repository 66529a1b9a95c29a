#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <vector>
#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/EnableCrossfade.h"
#include "dsp/ModulatedParameter.h"
#include "dsp/Octaver.h"
#include "dsp/ParameterBinding.h"
#include "dsp/ResamplingPitchShifter.h"
#include "dsp/SpectralPitchEngine.h"

namespace zu::dsp
{
// The pre stage's pitch effect. Algorithm 0 ("Octaver") transposes with the resampling engine,
// builds five octave voices with the octaver and adds the (optionally delayed) dry input;
// algorithm 1 ("Signalsmith") hands the block to the spectral engine, which mixes its own dry.
class PitchShifter : public juce::AudioProcessorValueTreeState::Listener
{
public:
    PitchShifter();
    ~PitchShifter() override;

    void attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix);
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Replays every current parameter value through parameterChanged (after a state or preset load).
    void refreshAllParameters();

    void prepare (double newSampleRate, int maximumBlockSize);
    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

    // Latency in samples of the algorithm in force; none while the shifter is switched off.
    int getLatencySamples() const noexcept;

    // Called after every parameter change that can move the latency, on the thread that made it.
    std::function<void()> onLatencyChanged;

    EnableCrossfade enableCrossfade;
    std::atomic<bool> meteringEnabled { false };
    std::atomic<float> inputPeak { 0.0f }, outputPeak { 0.0f };

    // The engine of algorithm 1.
    using SpectralEngine = SpectralPitchEngine;

private:
    struct Binding
    {
        const char* suffix;
        void (*apply) (PitchShifter&, float);
        bool movesLatency;
    };

    static constexpr int numBindings = 20;
    static const std::array<Binding, numBindings> bindings;
    static constexpr int ringSize = 4096;

    void store (size_t index, float value);
    void setVoiceGain (int voice, float gain) noexcept;
    void processSlice (float* left, float* right, int numSamples) noexcept;
    void addDry (float* left, float* right, int numSamples) noexcept;
    void notifyLatencyChanged() const;

    ParameterBinding parameterBinding { *this };

    Octaver octaver;
    SpectralEngine spectralEngine;
    ResamplingPitchShifter resampler;
    double sampleRate = 44100.0;
    ModulatedParameter semitones { 0.0f };
    std::atomic<int> algorithm { 0 };
    juce::AudioBuffer<float> dryCopy;
    std::vector<float> monoScratch;
    std::array<float, ringSize> dryDelayLeft {}, dryDelayRight {};
    int dryDelayWrite = 0;
    int dryDelayFill = 0;
    std::atomic<float>* dryGainValue = nullptr;
    std::atomic<float>* delayDryValue = nullptr;
};
} // namespace zu::dsp
