#include <benchmark/benchmark.h>

#include "core/SlotManager.h"
#include "core/ZuEffectAudioProcessor.h"

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

// The processor's core path (every effect off) against a plain buffer copy of the same block.
// The "core%" counter is the share of one core the block takes at 48 kHz.
namespace
{
constexpr double sampleRate = 48000.0;

void fill (juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.25f * std::sin (0.01f * (float) (i + ch)));
}

// Measures the loop with its own clock so the counter is a plain percentage.
class CoreShare
{
public:
    void report (benchmark::State& state, int block) const
    {
        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        const auto audio = (double) state.iterations() * block / sampleRate;
        state.counters["core%"] = audio > 0.0 ? elapsed / audio * 100.0 : 0.0;
    }

private:
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

void BM_PlainCopy (benchmark::State& state)
{
    const int block = (int) state.range (0);
    juce::AudioBuffer<float> source (2, block), destination (2, block);
    fill (source);
    CoreShare share;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            destination.copyFrom (ch, 0, source, ch, 0, block);
        benchmark::DoNotOptimize (destination.getWritePointer (0));
        benchmark::ClobberMemory();
    }
    share.report (state, block);
}

void BM_ProcessBlockAllEffectsOff (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int block = (int) state.range (0);
    ZuEffectAudioProcessor processor;
    if (auto* limiter = processor.parameters.getParameter ("limiterEnabled"))
        limiter->setValueNotifyingHost (0.0f);
    processor.setRateAndBufferSizeDetails (sampleRate, block);
    processor.prepareToPlay (sampleRate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    CoreShare share;
    for (auto _ : state)
    {
        fill (buffer);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getWritePointer (0));
    }
    share.report (state, block);
}
// The audio thread's side of a slot switch with every kept parameter modulated and different in
// the target slot: the slowest block of each switch (the one that recalls the parameters) against
// an idle block of the same processor. The message thread's part runs between blocks, untimed.
void BM_SlotSwitchSlowestBlockAllParametersModulated (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int block = (int) state.range (0);
    ZuEffectAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, block);
    processor.prepareToPlay (sampleRate, block);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    int modulated = 0;
    zu::modulation::ModulationSettings lfo;
    lfo.lfoEnabled = true;
    lfo.lfoDepth = 0.1f;
    auto& slots = processor.slotManager;
    for (int slot = 0; slot < 2; ++slot)
    {
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (! zu::core::SlotManager::isExcludedFromSlots (ranged->getParameterID()))
                {
                    ranged->setValueNotifyingHost (unit (random));
                    if (slot == 0)
                    {
                        processor.modulationManager.setSettings (ranged->getParameterID(), lfo);
                        ++modulated;
                    }
                }
        slots.storeSlot (slot);
    }
    slots.recallSlot (0);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // Each block on a thread of its own, as a host's audio thread: on the message thread the
    // recall would take the message thread's path instead.
    const auto timedBlock = [&]
    {
        fill (buffer);
        double seconds = 0.0;
        std::thread audio ([&]
                           {
                               const auto start = std::chrono::steady_clock::now();
                               processor.processBlock (buffer, midi);
                               seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(); });
        audio.join();
        return seconds;
    };

    double idleTotal = 0.0;
    int idleBlocks = 0;
    int target = 0;
    for (auto _ : state)
    {
        target = 1 - target;
        slots.requestSlot (target);
        double slowest = 0.0;
        for (int i = 0; i < 64 && (slots.getPendingSlot() >= 0 || i < 8); ++i)
        {
            slowest = std::max (slowest, timedBlock());
            slots.handleUpdateNowIfNeeded();
        }
        state.SetIterationTime (slowest);
        idleTotal += timedBlock();
        ++idleBlocks;
    }
    state.counters["idleBlockUs"] = idleBlocks > 0 ? 1.0e6 * idleTotal / idleBlocks : 0.0;
    state.counters["modulated"] = modulated;
}
} // namespace

BENCHMARK (BM_PlainCopy)->Arg (32)->Arg (64)->Arg (512);
BENCHMARK (BM_ProcessBlockAllEffectsOff)->Arg (32)->Arg (64)->Arg (512);
BENCHMARK (BM_SlotSwitchSlowestBlockAllParametersModulated)->Arg (64)->Arg (512)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
