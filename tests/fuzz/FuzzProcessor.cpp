#include "FuzzProcessor.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"

#include <cstdio>
#include <cstdlib>

namespace zu::fuzz
{
namespace
{
    constexpr double sampleRate = 48000.0;
    // Short blocks: the checks need a block of audio after every input, not a long one.
    constexpr int blockSize = 64;
    // A -40 dBFS input: the chain's gains together stay far below this bound, a blown-up one does not.
    constexpr float inputLevel = 0.01f;
    constexpr float maxOutputMagnitude = 1.0e4f;
} // namespace

void require (bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf (stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

FuzzProcessor& FuzzProcessor::get()
{
    static FuzzProcessor harness;
    return harness;
}

FuzzProcessor::FuzzProcessor()
{
    // HOME first: the settings store is read once, by the first processor.
    // On a RAM disk where there is one: the settings store syncs every save to disk, and the
    // settings target saves once per input.
    const juce::File ramDisk ("/dev/shm");
    const auto tempRoot = ramDisk.isDirectory() && ramDisk.hasWriteAccess()
                              ? ramDisk
                              : juce::File::getSpecialLocation (juce::File::tempDirectory);
    home = zu::test::uniqueTemporaryFolder (tempRoot, "velmoric2-fuzz-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    instance = std::make_unique<ZuEffectAudioProcessor>();
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    buffer.setSize (2, blockSize);
}

FuzzProcessor::~FuzzProcessor()
{
    instance.reset();
    juceInitialiser.reset();
    home.deleteRecursively();
}

void FuzzProcessor::forgetSlots()
{
    instance->slotManager.restoreAllSlots ({});
}

void FuzzProcessor::saveAndPlay (Save save)
{
    juce::MemoryBlock saved;
    if (save == Save::state)
        instance->getStateInformation (saved);
    else
        instance->getPresetData (saved);
    require (saved.getSize() > 8, "a save writes a document");
    play();
}

void FuzzProcessor::play()
{
    zu::test::pumpMessages();

    for (auto* parameter : instance->getParameters())
    {
        const auto value = parameter->getValue();
        require (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "parameter value inside 0..1");
    }

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, inputLevel * std::sin (0.03f * (float) (position + i)));
    position += blockSize;
    instance->processBlock (buffer, midi);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < blockSize; ++i)
        {
            const auto sample = buffer.getSample (ch, i);
            require (std::isfinite (sample), "finite output");
            require (std::abs (sample) <= maxOutputMagnitude, "bounded output");
        }
}
} // namespace zu::fuzz

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    zu::fuzz::FuzzProcessor::get();
    return 0;
}
