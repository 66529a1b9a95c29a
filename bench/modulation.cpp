#include <benchmark/benchmark.h>

#include "modulation/ModulationEngine.h"

#include <algorithm>
#include <array>

namespace
{
using zu::modulation::ModulationEngine;
using zu::modulation::ModulationSettings;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int numParameters = 621;

juce::String parameterName (int index)
{
    return "parameter" + juce::String (index);
}

// An engine holding a record for every parameter, the first `activeCount` with a running LFO.
void fill (ModulationEngine& engine, int activeCount, bool mixedSources)
{
    engine.prepare (sampleRate, blockSize);
    engine.setRandomSeed (1);
    for (int i = 0; i < numParameters; ++i)
    {
        engine.addModulator (parameterName (i), { 0.0f, 100.0f }, i);
        ModulationSettings settings;
        settings.lfoEnabled = i < activeCount;
        settings.rate = 0.3f + 0.001f * (float) i;
        if (mixedSources)
        {
            settings.waveform = i % 9;
            settings.envEnabled = i % 4 == 0;
            settings.smoothing = 0.5f;
        }
        engine.setModulatorSettings (parameterName (i), settings);
    }
    engine.tick();
}

// Measures a block loop and reports the share of one core it takes in real time at 48 kHz.
template <typename Block>
void runTimed (benchmark::State& state, Block&& block)
{
    const auto startTicks = juce::Time::getHighResolutionTicks();
    for (auto _ : state)
        block();
    const auto seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    const auto blockSeconds = blockSize / sampleRate;
    state.counters["percentOfCore"] = 100.0 * seconds / ((double) state.iterations() * blockSeconds);
}

// One block as the processor runs it: the pushes, a tick per sample, then every modulated
// value holder reading its offset by host index.
void runBlocks (benchmark::State& state, ModulationEngine& engine, int readers)
{
    std::array<float, blockSize> input {};
    for (int i = 0; i < blockSize; ++i)
        input[(size_t) i] = 0.5f * std::sin ((float) i * 0.1f);

    runTimed (state, [&]
              {
                  if (engine.needsInputAudio())
                  {
                      engine.pushInputSamples (input.data(), blockSize);
                      engine.pushPlayerSamples (input.data(), blockSize);
                  }
                  for (int i = 0; i < blockSize; ++i)
                      engine.tick();
                  for (int i = 0; i < readers; ++i)
                      benchmark::DoNotOptimize (engine.getModulationOffset (i)); });
}

// The baseline: copying one stereo block.
void plainCopy (benchmark::State& state)
{
    std::array<float, 2 * blockSize> source {}, destination {};
    runTimed (state, [&]
              {
                  std::copy (source.begin(), source.end(), destination.begin());
                  benchmark::DoNotOptimize (destination.data());
                  benchmark::ClobberMemory(); });
}

void tickInactiveRecords (benchmark::State& state)
{
    ModulationEngine engine;
    fill (engine, 0, false);
    runBlocks (state, engine, 0);
}

void tickActiveSineLfos (benchmark::State& state)
{
    ModulationEngine engine;
    fill (engine, (int) state.range (0), false);
    runBlocks (state, engine, (int) state.range (0));
}

void tickActiveMixedSources (benchmark::State& state)
{
    ModulationEngine engine;
    fill (engine, (int) state.range (0), true);
    runBlocks (state, engine, (int) state.range (0));
}

void lookupByIndex (benchmark::State& state)
{
    ModulationEngine engine;
    fill (engine, 100, false);
    int index = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (engine.getModulationOffset (index));
        index = (index + 37) % numParameters;
    }
}

// The flanger and phaser ask for their offsets on every sample even when nothing is modulated:
// with no record at all the answer comes from one atomic load, without the spin lock.
void lookupWithNoRecord (benchmark::State& state)
{
    ModulationEngine engine;
    engine.prepare (48000.0, 64);
    int index = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (engine.getModulationOffset (index));
        index = (index + 37) % numParameters;
    }
}

void lookupByString (benchmark::State& state)
{
    ModulationEngine engine;
    fill (engine, 100, false);
    std::vector<juce::String> names;
    for (int i = 0; i < numParameters; ++i)
        names.push_back (parameterName (i));
    size_t index = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (engine.getModulationOffset (names[index]));
        index = (index + 37) % names.size();
    }
}
} // namespace

BENCHMARK (plainCopy);
BENCHMARK (tickInactiveRecords);
BENCHMARK (tickActiveSineLfos)->Arg (100);
BENCHMARK (tickActiveMixedSources)->Arg (100);
BENCHMARK (lookupByIndex);
BENCHMARK (lookupWithNoRecord);
BENCHMARK (lookupByString);

BENCHMARK_MAIN();
