#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/EffectContract.h"
#include "dsp/ModulatedParameter.h"
#include "dsp/ParameterBinding.h"
#include "dsp/StereoDelayCore.h"

#include <array>
#include <atomic>

namespace zu::dsp
{
// The post stage's stereo delay: binds the "delay" parameters and runs StereoDelayCore, which keeps
// one instance per comparison slot. A single process serves both layouts: mono passes its one
// buffer as both sides.
class StereoDelay : public EffectContract, public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numParameters = 9;

    StereoDelay();
    ~StereoDelay() override;

    void attach (juce::AudioProcessorValueTreeState* tree);
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    const ParameterBinding& getParameterBinding() const noexcept { return binding; }

    void prepare (double newSampleRate, int maximumBlockSize);
    void process (float* left, float* right, int numSamples) noexcept;
    void processStereo (float* left, float* right, int numSamples) noexcept { process (left, right, numSamples); }
    void processMono (float* samples, int numSamples) noexcept { process (samples, samples, numSamples); }
    void setActiveSlot (int slot) noexcept;
    int getActiveSlot() const noexcept { return core.getActiveSlot(); }
    bool isRinging (int slot) const noexcept { return core.isRinging (slot); }

    // The delay time in ms of a note value at a tempo, within the parameters' 1..5000 ms; a tempo
    // that is not a positive finite number counts as 120 BPM.
    static float syncedTimeMs (int noteValueIndex, double bpm) noexcept;

    ModulatedParameter leftTime { 500.0f }, rightTime { 500.0f };
    ModulatedParameter feedback { 0.5f }, mix { 0.5f };
    ModulatedParameter highPassCutoff { 20.0f }, lowPassCutoff { 20000.0f }, filterQ { 0.707f };
    std::atomic<bool> spillover { true };

private:
    StereoDelayCore::Settings currentSettings() const noexcept;
    void processSlice (float* left, float* right, int numSamples) noexcept;

    static const std::array<ParameterEntry<StereoDelay>, numParameters> parameterTable;
    ParameterBinding binding { *this };
    StereoDelayCore core;
    int maximumBlock = 512;
};
} // namespace zu::dsp
