#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/EffectContract.h"
#include "dsp/ModulatedParameter.h"
#include "dsp/ParameterBinding.h"
#include "dsp/ReverbCore.h"

#include <array>
#include <atomic>

namespace zu::dsp
{
// The post stage's reverb: binds the "reverb" parameters and runs ReverbCore, which keeps one
// instance per comparison slot so that the old slot's tail can ring out after a switch.
class Reverb : public EffectContract, public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numParameters = 9;

    Reverb();
    ~Reverb() override;

    void attach (juce::AudioProcessorValueTreeState* tree);
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    const ParameterBinding& getParameterBinding() const noexcept { return binding; }

    void prepare (double newSampleRate, int maximumBlockSize, int numChannels);
    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;
    void setActiveSlot (int slot) noexcept;
    int getActiveSlot() const noexcept { return core.getActiveSlot(); }
    bool isRinging (int slot) const noexcept { return core.isRinging (slot); }

    ModulatedParameter roomSize { 0.5f }, damping { 0.5f }, mix { 0.3f }, width { 1.0f };
    ModulatedParameter highPassCutoff { 20.0f }, lowPassCutoff { 20000.0f }, filterQ { 0.707f };
    std::atomic<bool> spillover { true };

private:
    ReverbCore::Settings currentSettings() const noexcept;
    void process (float* left, float* right, int numSamples) noexcept;
    void processSlice (float* left, float* right, int numSamples) noexcept;

    static const std::array<ParameterEntry<Reverb>, numParameters> parameterTable;
    ParameterBinding binding { *this };
    ReverbCore core;
    int maximumBlock = 512;
};
} // namespace zu::dsp
