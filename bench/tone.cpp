#include <benchmark/benchmark.h>

#include "dsp/CabSimulator2.h"
#include "dsp/MultibandSaturator.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

struct Signal
{
    std::vector<float> left, right;
};

// Two seconds of stereo guitar-like test signal, cycled through block by block.
Signal makeSignal()
{
    Signal s;
    const auto length = (size_t) (2.0 * sampleRate);
    s.left.resize (length);
    s.right.resize (length);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-0.1f, 0.1f);
    for (size_t i = 0; i < length; ++i)
    {
        const auto t = (double) i / sampleRate;
        s.left[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t) + noise (rng);
        s.right[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 331.0 * t) + noise (rng);
    }
    return s;
}

// The share of one core that real-time processing at 48 kHz takes, in percent (the console prints
// this inverted rate with a seconds unit; the number is the percentage).
void reportCoreShare (benchmark::State& state)
{
    const double blockSeconds = blockSize / sampleRate;
    state.counters["core_percent"] = benchmark::Counter (blockSeconds / 100.0,
                                                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename Process>
void runBlocks (benchmark::State& state, Process&& process)
{
    static const auto signal = makeSignal();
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
    runBlocks (state, [] (float*, float*) {});
}

// Every band driven and anti-aliased at oversampling exponent range(0); range(1) selects the
// default mix (clipper only) or both nonlinear paths (clipper and curve).
void BM_Amplifier (benchmark::State& state)
{
    zu::dsp::MultibandSaturator amp;
    amp.enableCrossfade.enabled = true;
    for (auto& band : amp.bandValues)
        band.saturation.baseValue = 24.0f;
    amp.waveshaperMix.baseValue = state.range (1) != 0 ? 0.5f : 0.0f;
    amp.setOversamplingFactor ((int) state.range (0));
    amp.prepare (sampleRate, blockSize, 2);
    runBlocks (state, [&] (float* l, float* r)
               { amp.processStereo (l, r, blockSize); });
}

// The default voicing with its default cascades (argument 0) or both at eight sections, all nine
// peaks active either way.
void BM_Cabinet (benchmark::State& state)
{
    zu::dsp::CabSimulator2 cab;
    cab.enableCrossfade.enabled = true;
    if (state.range (0) > 0)
    {
        cab.highPassSections = (int) state.range (0);
        cab.lowPassSections = (int) state.range (0);
    }
    cab.prepare (sampleRate, blockSize, 2);
    runBlocks (state, [&] (float* l, float* r)
               { cab.processStereo (l, r, blockSize); });
}
} // namespace

BENCHMARK (BM_BufferCopy);
BENCHMARK (BM_Amplifier)->ArgsProduct ({ { 0, 2, 4 }, { 0, 1 } });
BENCHMARK (BM_Cabinet)->Arg (0)->Arg (8);

BENCHMARK_MAIN();
