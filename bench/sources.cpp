#include <benchmark/benchmark.h>

#include "../tests/support/TestParameters.h"
#include "dsp/loopers/TestAudioGenerator.h"

#include <cstring>
#include <vector>

namespace
{
constexpr double rate = 96000.0;
constexpr int blockSize = 512;

// The worst tone: a 20 Hz saw at 96 kHz sums 2399 partials per sample.
void GeneratorSaw20HzAt96k (benchmark::State& state)
{
    zu::test::TestParameters params;
    params.set ("testGenType", 14.0f);
    zu::TestAudioGenerator generator;
    generator.prepare (rate, blockSize);
    generator.attach (&params.tree);
    std::vector<float> left (blockSize, 0.0f), right (blockSize, 0.0f);
    for (auto _ : state)
    {
        generator.process (left.data(), right.data(), blockSize, 0.0f, 20.0f);
        benchmark::DoNotOptimize (left.data());
    }
    // Share of one core: seconds of work per second of audio.
    state.counters["core_share_percent"] = benchmark::Counter (blockSize / (rate * 100.0),
                                                               benchmark::Counter::kIsIterationInvariantRate
                                                                   | benchmark::Counter::kInvert);
}

void PlainCopyBaseline (benchmark::State& state)
{
    std::vector<float> in (blockSize, 0.5f), left (blockSize), right (blockSize);
    for (auto _ : state)
    {
        std::memcpy (left.data(), in.data(), sizeof (float) * blockSize);
        std::memcpy (right.data(), in.data(), sizeof (float) * blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
}
} // namespace

BENCHMARK (GeneratorSaw20HzAt96k);
BENCHMARK (PlainCopyBaseline);
BENCHMARK_MAIN();
