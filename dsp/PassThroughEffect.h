#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/EffectContract.h"
#include "dsp/ParameterBinding.h"

#include <array>

namespace zu::dsp
{
// The effect contract with no processing: binds its enable switch, honours it through the
// crossfade and leaves the audio untouched. Effects whose DSP is not built yet derive from it.
class PassThroughEffect : public EffectContract, public juce::AudioProcessorValueTreeState::Listener
{
public:
    // enabledSuffix follows the instance prefix, or the EQ-slot prefix when enabledBySlot is set;
    // an empty suffix means the effect has no enable switch.
    explicit PassThroughEffect (const char* enabledSuffix, bool enabledBySlot = false);
    ~PassThroughEffect() override;

    void attach (juce::AudioProcessorValueTreeState* tree, const juce::String& prefix = {}, const juce::String& slotPrefix = {});
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void prepare (double sampleRate, int maximumBlockSize, int numChannels = 2);
    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

    const ParameterBinding& getParameterBinding() const noexcept { return binding; }

private:
    std::span<const ParameterEntry<PassThroughEffect>> table() const noexcept;

    const std::array<ParameterEntry<PassThroughEffect>, 1> enableTable;
    const bool hasEnableSwitch;
    const bool enabledBySlot;
    ParameterBinding binding { *this };
};
} // namespace zu::dsp
