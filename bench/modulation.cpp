#include <benchmark/benchmark.h>

#include "modulation/ModulationEngine.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <string>
#include <vector>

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

// The mix of the measurements from outside: the LFO shapes cycling through all nine, one record in
// four with an envelope follower as well, smoothing 0.5.
ModulationSettings mixedSettings (int index)
{
    ModulationSettings settings;
    settings.lfoEnabled = true;
    settings.rate = 0.3f + 0.001f * (float) index;
    settings.waveform = index % 9;
    settings.envEnabled = index % 4 == 0;
    settings.smoothing = 0.5f;
    return settings;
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
        if (mixedSources)
            settings = mixedSettings (i);
        settings.lfoEnabled = i < activeCount;
        settings.envEnabled = settings.envEnabled && i < activeCount;
        settings.rate = 0.3f + 0.001f * (float) i;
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

// One block as the processor runs it: the pushes, the block's samples, then every modulated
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
                  engine.advance (blockSize);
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

double threadSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

// Each benchmark iteration is one block as the processor runs it, timed in the thread's own CPU
// time; reports mean and p99.9 as shares of the block's 1.33 ms, and the mean per active record.
void runMeasuredBlocks (benchmark::State& state, ModulationEngine& engine, int activeCount)
{
    std::array<float, blockSize> input {};
    std::vector<double> times;
    times.reserve (1 << 20);
    int position = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i, ++position)
            input[(size_t) i] = (position % 14400 < 4800 ? 0.5f : 0.01f) * std::sin ((float) position * 0.0431f);
        const auto start = threadSeconds();
        if (engine.needsInputAudio())
        {
            engine.pushInputSamples (input.data(), blockSize);
            engine.pushPlayerSamples (input.data(), blockSize);
        }
        engine.advance (blockSize);
        for (int i = 0; i < numParameters; ++i)
            benchmark::DoNotOptimize (engine.getModulationOffset (i));
        if (times.size() < times.capacity())
            times.push_back (threadSeconds() - start);
    }

    const double blockSeconds = blockSize / sampleRate;
    double sum = 0.0;
    for (auto t : times)
        sum += t;
    std::sort (times.begin(), times.end());
    const auto mean = sum / (double) times.size();
    state.counters["mean%"] = 100.0 * mean / blockSeconds;
    state.counters["p99.9%"] = 100.0 * times[std::min (times.size() - 1, times.size() * 999 / 1000)] / blockSeconds;
    if (activeCount > 0)
    {
        state.counters["perRecord%"] = 100.0 * mean / blockSeconds / activeCount;
        state.counters["perRecordNs"] = 1.0e9 * mean / activeCount;
    }
}

// The measured mix on 0, 10, 100 or 600 of the 621 parameters, every parameter holding a record.
void blocksMixedSources (benchmark::State& state)
{
    const auto active = (int) state.range (0);
    ModulationEngine engine;
    engine.prepare (sampleRate, blockSize);
    engine.setRandomSeed (1);
    for (int i = 0; i < numParameters; ++i)
    {
        engine.addModulator (parameterName (i), { 0.0f, 100.0f }, i);
        if (i < active)
            engine.setModulatorSettings (parameterName (i), mixedSettings (i));
    }
    runMeasuredBlocks (state, engine, active);
}

// Source kinds, one per row: the nine LFO shapes, an envelope follower whose settings every record
// shares, and envelope followers with settings of their own.
enum SourceKind
{
    sharedEnvelope = 9,
    ownEnvelopes = 10
};

// 100 records of one source kind, with or without smoothing 0.5; the rest of the 621 inactive.
void blocksPerSourceKind (benchmark::State& state)
{
    const auto kind = (int) state.range (0);
    const bool smoothed = state.range (1) != 0;
    constexpr int active = 100;

    ModulationEngine engine;
    engine.prepare (sampleRate, blockSize);
    engine.setRandomSeed (1);
    for (int i = 0; i < numParameters; ++i)
    {
        engine.addModulator (parameterName (i), { 0.0f, 100.0f }, i);
        if (i >= active)
            continue;
        ModulationSettings settings;
        settings.rate = 0.3f + 0.001f * (float) i;
        settings.smoothing = smoothed ? 0.5f : 0.0f;
        if (kind < sharedEnvelope)
        {
            settings.lfoEnabled = true;
            settings.waveform = kind;
        }
        else
        {
            settings.envEnabled = true;
            if (kind == ownEnvelopes)
                settings.envAttackMs = 1.0f + 0.1f * (float) i;
        }
        engine.setModulatorSettings (parameterName (i), settings);
    }
    runMeasuredBlocks (state, engine, active);
    constexpr const char* names[] { "sine", "triangle", "saw", "ramp", "square", "sampleAndHold", "smoothRandom", "chaos", "noise", "envelopeShared", "envelopeOwn" };
    state.SetLabel (std::string (names[(size_t) kind]) + (smoothed ? " smoothed" : ""));
}

void sourceKindRows (benchmark::internal::Benchmark* b)
{
    for (int64_t smoothed = 0; smoothed < 2; ++smoothed)
        for (int64_t kind = 0; kind <= ownEnvelopes; ++kind)
            b->Args ({ kind, smoothed });
    b->ArgNames ({ "kind", "smoothed" });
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
BENCHMARK (blocksMixedSources)->Arg (0)->Arg (10)->Arg (100)->Arg (600)->MinTime (2.0);
BENCHMARK (blocksPerSourceKind)->Apply (sourceKindRows)->MinTime (1.0);
BENCHMARK (lookupByIndex);
BENCHMARK (lookupWithNoRecord);
BENCHMARK (lookupByString);

BENCHMARK_MAIN();
