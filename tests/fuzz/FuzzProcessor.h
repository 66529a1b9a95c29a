#pragma once

#include "core/ZuEffectAudioProcessor.h"

namespace zu::fuzz
{
// The one processor of a fuzzing process, prepared once: building one per input would spend
// nearly all the time in its constructor. Its settings live under a temporary HOME.
class FuzzProcessor
{
public:
    enum class Save
    {
        state,
        preset
    };

    static FuzzProcessor& get();

    ZuEffectAudioProcessor& processor() noexcept { return *instance; }

    // What follows every input: a save, delivery of the messages the load posted and one block of
    // audio, checked for finite, bounded output and parameters inside their ranges.
    void saveAndPlay (Save save = Save::state);

    ~FuzzProcessor();

private:
    FuzzProcessor();

    juce::File home;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    std::unique_ptr<ZuEffectAudioProcessor> instance;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::int64 position = 0;
};

// Reports a broken invariant and aborts, so that libFuzzer keeps the input that caused it.
void require (bool condition, const char* what);
} // namespace zu::fuzz
