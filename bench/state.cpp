/*
 * Times saving and loading the processor's complete state, JUCE's bare XML work on the same data,
 * and a round trip with one slot overfilled. All benchmarks share the one processor behind
 * loaded(), so whatever a load leaves in it is where the next benchmark starts. Those that need a
 * document save it from that processor before their timed loop.
 */
#include <benchmark/benchmark.h>

#include "core/ZuEffectAudioProcessor.h"

// Full state save and load with six stored slots and 50 modulated parameters, beside JUCE alone
// writing and parsing the same document (the floor any XML state of this size costs).
namespace
{
struct LoadedProcessor
{
    LoadedProcessor()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);

        auto& modulation = processor.modulationManager;
        int modulated = 0;
        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (ranged == nullptr || zu::core::SlotManager::isExcludedFromSlots (ranged->getParameterID()))
                continue;
            zu::modulation::ModulationSettings settings;
            settings.lfoEnabled = true;
            settings.lfoDepth = 0.5f;
            // Cycles through 0 to 8, so the tenth modulated parameter is back at 0 and the
            // fiftieth gets 4.
            settings.waveform = modulated % 9;
            modulation.setSettings (ranged->getParameterID(), settings);
            if (++modulated == 50)
                break;
        }

        // Runs backwards so that slot 0 is stored last and the live parameters end up holding its
        // values.
        for (int slot = 5; slot >= 0; --slot)
        {
            // Shifts each normalised default by 0.1 per slot so that the slots differ, and wraps
            // to stay below 1: a default of 0.8 becomes 0.1 in slot 3. A default of exactly 1
            // becomes 0 even in slot 0.
            for (auto* p : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                    ranged != nullptr && ! zu::core::SlotManager::isExcludedFromSlots (ranged->getParameterID()))
                    p->setValueNotifyingHost (std::fmod (p->getDefaultValue() + 0.1f * (float) slot, 1.0f));
            processor.slotManager.storeSlot (slot);
        }
    }

    // Must stay declared before the processor: members are built in order and destroyed in
    // reverse, so JUCE is running for the processor's whole life.
    juce::ScopedJuceInitialiser_GUI juce;
    ZuEffectAudioProcessor processor;
};

// Built on the first call and then reused, because the library may run each benchmark function
// several times while it settles on an iteration count.
LoadedProcessor& loaded()
{
    static LoadedProcessor instance;
    return instance;
}

void BM_SaveState (benchmark::State& state)
{
    auto& p = loaded().processor;
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        p.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
    state.counters["bytes"] = (double) block.getSize();
}

void BM_LoadState (benchmark::State& state)
{
    auto& p = loaded().processor;
    juce::MemoryBlock block;
    p.getStateInformation (block);
    for (auto _ : state)
        p.setStateInformation (block.getData(), (int) block.getSize());
}

void BM_BaselineJuceWriteSameXml (benchmark::State& state)
{
    auto& p = loaded().processor;
    juce::MemoryBlock block;
    p.getStateInformation (block);
    // Parsed once outside the loop, so only writing is timed. The result is null for data not in
    // JUCE's binary XML form, and the loop dereferences it unchecked.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    for (auto _ : state)
    {
        juce::MemoryBlock out;
        juce::AudioProcessor::copyXmlToBinary (*xml, out);
        benchmark::DoNotOptimize (out.getData());
    }
}

void BM_BaselineJuceParseSameXml (benchmark::State& state)
{
    auto& p = loaded().processor;
    juce::MemoryBlock block;
    p.getStateInformation (block);
    for (auto _ : state)
    {
        // The tree is freed at the end of each pass, so the time covers parsing and destruction.
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        benchmark::DoNotOptimize (xml.get());
    }
}
// A host's state of about 1 MB whose second slot holds 80 000 attributes no slot of ours has:
// loaded and saved again, as a host does with a damaged or crafted project.
void BM_LoadAndSaveStateWithCrowdedSlot (benchmark::State& state)
{
    auto& p = loaded().processor;
    juce::MemoryBlock block;
    p.getStateInformation (block);
    auto text = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize())->toString();
    juce::MemoryOutputStream crowdText;
    for (int i = 0; i < 80000; ++i)
        crowdText << " x" << i << "=\"1\"";
    const auto crowd = crowdText.toString();
    // The trailing space keeps a longer name such as Slot10 from matching. The crowd adds 868 890
    // bytes; if nothing matches, the text stays as it was, which the bytes counter would show.
    text = text.replace ("<Slot1 ", "<Slot1" + crowd + " ");
    // Rebuilds JUCE's layout by hand: four tag bytes, a four-byte length, the text and one closing
    // byte. The explicit 8 is needed because the literal contains zeros.
    juce::MemoryBlock crowded ("VC2!\0\0\0\0", 8);
    crowded.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    crowded.append ("", 1);
    // Written after the appends, which may move the buffer. The length counts only the text,
    // without header or closing byte, and is stored little-endian on every machine.
    static_cast<juce::uint32*> (crowded.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.getNumBytesAsUTF8());

    juce::MemoryBlock saved;
    double loadMs = 0.0, saveMs = 0.0;
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        p.setStateInformation (crowded.getData(), (int) crowded.getSize());
        // This local hides the function loaded() for the rest of the loop body; the processor was
        // fetched before it.
        const auto loaded = juce::Time::getMillisecondCounterHiRes();
        p.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());
        loadMs += loaded - start;
        saveMs += juce::Time::getMillisecondCounterHiRes() - loaded;
    }
    state.counters["bytes"] = (double) crowded.getSize();
    // The sums cover all iterations, and kAvgIterations divides them down to milliseconds per
    // pass.
    state.counters["loadMs"] = benchmark::Counter (loadMs, benchmark::Counter::kAvgIterations);
    state.counters["saveMs"] = benchmark::Counter (saveMs, benchmark::Counter::kAvgIterations);
}
} // namespace

BENCHMARK (BM_SaveState)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoadAndSaveStateWithCrowdedSlot)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoadState)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_BaselineJuceWriteSameXml)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_BaselineJuceParseSameXml)->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
