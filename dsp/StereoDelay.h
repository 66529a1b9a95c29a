#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/EnableCrossfade.h"
#include "dsp/ModulatedParameter.h"
#include "dsp/ParameterBinding.h"
#include "dsp/StereoDelayCore.h"

#include <atomic>

namespace zu::dsp
{
// The post stage's stereo delay: binds the "delay" parameters and runs StereoDelayCore, which keeps
// one instance per comparison slot. A single process serves both layouts: mono passes its one
// buffer as both sides.
class StereoDelay : public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numParameters = 9;

    StereoDelay();
    ~StereoDelay() override;

    void attach (juce::AudioProcessorValueTreeState* tree);
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void prepare (double newSampleRate, int maximumBlockSize);
    void process (float* left, float* right, int numSamples) noexcept;
    void setActiveSlot (int slot) noexcept;
    int getActiveSlot() const noexcept { return core.getActiveSlot(); }
    bool isRinging (int slot) const noexcept { return core.isRinging (slot); }

    // The delay time in ms of a note value at a tempo, within the parameters' 1..5000 ms; a tempo
    // that is not a positive finite number counts as 120 BPM.
    static float syncedTimeMs (int noteValueIndex, double bpm) noexcept;

    ModulatedParameter leftTime { 500.0f }, rightTime { 500.0f };
    ModulatedParameter feedback { 0.5f }, mix { 0.5f };
    ModulatedParameter highPassCutoff { 20.0f }, lowPassCutoff { 20000.0f }, filterQ { 0.707f };
    EnableCrossfade enableCrossfade;
    std::atomic<bool> spillover { true };

    std::atomic<bool> meteringEnabled { false };
    std::atomic<float> inputPeak { 0.0f }, outputPeak { 0.0f };

private:
    StereoDelayCore::Settings currentSettings() const noexcept;
    void processSlice (float* left, float* right, int numSamples) noexcept;

    ParameterBinding binding { *this };
    StereoDelayCore core;
    int maximumBlock = 512;
};
} // namespace zu::dsp
