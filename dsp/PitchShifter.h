#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

#include "dsp/EffectContract.h"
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
class PitchShifter : public EffectContract, public juce::AudioProcessorValueTreeState::Listener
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

    const ParameterBinding& getParameterBinding() const noexcept { return parameterBinding; }

    // While the host renders offline the spectral engine rebuilds on the thread that changes it.
    void setRendersOffline (bool offline) noexcept { spectralEngine.buildsWhereChanged.store (offline); }
    const SpectralPitchEngine& getSpectralEngine() const noexcept { return spectralEngine; }

    // The engine of algorithm 1.
    using SpectralEngine = SpectralPitchEngine;

private:
    static constexpr int numBindings = 20;
    static const std::array<ParameterEntry<PitchShifter>, numBindings> parameterTable;
    static constexpr int ringSize = 4096;

    // Changes (not the values met while binding) that can move the latency report it.
    static void reportLatency (PitchShifter& shifter, ValueSource source);
    void setVoiceGain (int voice, float gain) noexcept;
    void processSlice (float* left, float* right, int numSamples) noexcept;
    void shiftSlice (float* left, float* right, int numSamples) noexcept;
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
