#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "dsp/EnableCrossfade.h"

namespace zu::dsp
{
// The effect contract with no processing: binds its enable switch, honours it through the
// crossfade and leaves the audio untouched. Effects whose DSP is not built yet derive from it.
class PassThroughEffect : public juce::AudioProcessorValueTreeState::Listener
{
public:
    // enabledSuffix follows the instance prefix, or the EQ-slot prefix when enabledBySlot is set;
    // an empty suffix means the effect has no enable switch.
    explicit PassThroughEffect (juce::String enabledSuffix, bool enabledBySlot = false);
    ~PassThroughEffect() override;

    void attach (juce::AudioProcessorValueTreeState* tree, const juce::String& prefix = {},
                 const juce::String& slotPrefix = {});
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void prepare (double sampleRate, int maximumBlockSize, int numChannels = 2);
    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

    EnableCrossfade enableCrossfade;
    std::atomic<bool> meteringEnabled { false };
    std::atomic<float> inputPeak { 0.0f }, outputPeak { 0.0f };

protected:
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    juce::String prefix, eqSlotPrefix;

private:
    juce::String enabledID() const { return (enabledBySlot ? eqSlotPrefix : prefix) + enabledSuffix; }

    const juce::String enabledSuffix;
    const bool enabledBySlot;
};
} // namespace zu::dsp
