#include <benchmark/benchmark.h>

#include "dsp/Compressor.h"
#include "dsp/Limiter.h"
#include "dsp/NoiseGate.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

// Two seconds of stereo test signal, cycled through block by block.
struct Signal
{
    std::vector<float> left, right;
};

Signal makeSignal (float toneLevel, float noiseLevel)
{
    Signal s;
    const auto length = (size_t) (2.0 * sampleRate);
    s.left.resize (length);
    s.right.resize (length);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-noiseLevel, noiseLevel);
    for (size_t i = 0; i < length; ++i)
    {
        const auto t = (double) i / sampleRate;
        s.left[i] = toneLevel * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t) + noise (rng);
        s.right[i] = toneLevel * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 331.0 * t) + noise (rng);
    }
    return s;
}

// Reports the share of one core that real-time processing at 48 kHz takes, in percent (the console
// prints this inverted rate with a seconds unit; the number is the percentage).
void reportCoreShare (benchmark::State& state)
{
    const double blockSeconds = blockSize / sampleRate;
    state.counters["core_percent"] = benchmark::Counter (blockSeconds / 100.0,
                                                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Copies each block of the signal into the work buffers, then runs the processing on them.
template <typename Process>
void runBlocks (benchmark::State& state, const Signal& signal, Process&& process)
{
    juce::ScopedNoDenormals noDenormals;
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    size_t position = 0;

    for (auto _ : state)
    {
        std::copy_n (signal.left.begin() + (std::ptrdiff_t) position, blockSize, left.begin());
        std::copy_n (signal.right.begin() + (std::ptrdiff_t) position, blockSize, right.begin());
        process (left.data(), right.data());
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
        position = (position + blockSize) % (signal.left.size() - blockSize);
    }
    reportCoreShare (state);
}

void BM_BufferCopy (benchmark::State& state)
{
    const auto signal = makeSignal (0.5f, 0.1f);
    runBlocks (state, signal, [] (float*, float*) {});
}

// Quiet noise keeps every band under its floor, so every band takes the attenuation path.
void BM_NoiseGateQuiet (benchmark::State& state)
{
    const auto signal = makeSignal (0.0f, 0.0001f);
    zu::dsp::NoiseGate gate;
    gate.enableCrossfade.enabled = true;
    gate.prepare (sampleRate, blockSize);
    runBlocks (state, signal, [&] (float* l, float* r) { gate.processStereo (l, r, blockSize); });
}

void BM_NoiseGateLoud (benchmark::State& state)
{
    const auto signal = makeSignal (0.5f, 0.1f);
    zu::dsp::NoiseGate gate;
    gate.enableCrossfade.enabled = true;
    gate.prepare (sampleRate, blockSize);
    runBlocks (state, signal, [&] (float* l, float* r) { gate.processStereo (l, r, blockSize); });
}

void BM_Compressor (benchmark::State& state)
{
    const auto signal = makeSignal (0.5f, 0.1f);
    zu::dsp::Compressor compressor;
    compressor.enableCrossfade.enabled = true;
    compressor.programRelease = true;
    compressor.autoAttack = true;
    compressor.prepare (sampleRate, blockSize);
    runBlocks (state, signal, [&] (float* l, float* r) { compressor.processStereo (l, r, blockSize); });
}

void BM_Limiter (benchmark::State& state)
{
    const auto signal = makeSignal (0.5f, 0.1f);
    zu::dsp::Limiter limiter;
    limiter.enableCrossfade.enabled = true;
    limiter.prepare (sampleRate, blockSize);
    runBlocks (state, signal, [&] (float* l, float* r) { limiter.processStereo (l, r, blockSize); });
}
} // namespace

BENCHMARK (BM_BufferCopy);
BENCHMARK (BM_NoiseGateQuiet);
BENCHMARK (BM_NoiseGateLoud);
BENCHMARK (BM_Compressor);
BENCHMARK (BM_Limiter);

BENCHMARK_MAIN();
