#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

// What the effect benchmarks share: a 48 kHz stereo test signal cut into 64-sample blocks, and the
// share of one core that processing it in real time takes.
namespace zu::bench
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

struct Signal
{
    std::vector<float> left, right;
};

// Two seconds of stereo test signal, cycled through block by block: a tone on each side (220 and
// 331 Hz) with noise; the defaults sound like a guitar.
inline Signal makeSignal (float toneLevel = 0.5f, float noiseLevel = 0.1f)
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
        s.left[i] = toneLevel * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * t) + noise (rng);
        s.right[i] = toneLevel * (float) std::sin (juce::MathConstants<double>::twoPi * 331.0 * t) + noise (rng);
    }
    return s;
}

// The share of one core that real-time processing at 48 kHz takes, in percent (the console prints
// this inverted rate with a seconds unit; the number is the percentage).
inline void reportCoreShare (benchmark::State& state)
{
    const double blockSeconds = blockSize / sampleRate;
    state.counters["core_percent"] = benchmark::Counter (blockSeconds / 100.0,
                                                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs process (left, right) on consecutive blocks of the signal, copied into work buffers.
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

// The same on the default test signal.
template <typename Process>
void runBlocks (benchmark::State& state, Process&& process)
{
    static const auto signal = makeSignal();
    runBlocks (state, signal, std::forward<Process> (process));
}
} // namespace zu::bench
