#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zu::modulation
{
// Placeholder engine with the interface the processor and the value holders use; it produces no
// modulation until the real engine replaces it.
class ModulationEngine
{
public:
    void prepare (double sampleRate, int maximumBlockSize);
    void setTempo (double bpm) noexcept;
    bool needsInputAudio() const noexcept { return false; }
    void pushInputSamples (const float* samples, int numSamples) noexcept;
    void pushPlayerSamples (const float* samples, int numSamples) noexcept;
    void tick() noexcept {}

    float getModulationOffset (const juce::String& parameterID) const noexcept;
    // The same lookup by the parameter's host index, with no string work on the audio thread.
    float getModulationOffset (int parameterIndex) const noexcept;
};
} // namespace zu::modulation
