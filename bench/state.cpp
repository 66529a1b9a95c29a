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
            settings.waveform = modulated % 9;
            modulation.setSettings (ranged->getParameterID(), settings);
            if (++modulated == 50)
                break;
        }

        for (int slot = 5; slot >= 0; --slot)
        {
            for (auto* p : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                    ranged != nullptr && ! zu::core::SlotManager::isExcludedFromSlots (ranged->getParameterID()))
                    p->setValueNotifyingHost (std::fmod (p->getDefaultValue() + 0.1f * (float) slot, 1.0f));
            processor.slotManager.storeSlot (slot);
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    ZuEffectAudioProcessor processor;
};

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
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        benchmark::DoNotOptimize (xml.get());
    }
}
} // namespace

BENCHMARK (BM_SaveState)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoadState)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_BaselineJuceWriteSameXml)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_BaselineJuceParseSameXml)->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
