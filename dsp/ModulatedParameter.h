#pragma once

#include "modulation/EngineProvider.h"
#include <juce_audio_processors/juce_audio_processors.h>

namespace zu::dsp
{
// A parameter's plain value as the owner's listener stored it, plus the modulation offset of the
// owning processor's engine, clamped to the parameter's range.
class ModulatedParameter
{
public:
    explicit ModulatedParameter (float initialBase = 0.0f) noexcept
        : baseValue (initialBase) {}

    std::atomic<float> baseValue;
    juce::String parameterID;
    float minimum = 0.0f;
    float maximum = 1.0f;

    void attach (juce::AudioProcessorValueTreeState* tree, const juce::String& id);

    float getModulatedValue() const noexcept;

private:
    const modulation::EngineReference* engineReference = nullptr;
    int parameterIndex = -1;
};
} // namespace zu::dsp
