#pragma once

#include "core/ZuEffectAudioProcessor.h"

// libFuzzer's entry points. FuzzProcessor.cpp defines the initialisation, which builds the processor
// before the first input; each target defines the test of one input.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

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

    // Empties the slot store before an input, so that slots an earlier input left neither hide a
    // fault of this one nor make every later save write six of them.
    void forgetSlots();

    // What follows every input: a save, delivery of the messages the load posted and one block of
    // audio, checked for finite, bounded output and parameters inside their ranges.
    void saveAndPlay (Save save = Save::state);
    // The second half alone, for readers whose own save is not the processor's.
    void play();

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
