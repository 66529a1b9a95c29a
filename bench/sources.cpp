/*
 * Times 512-sample tone blocks at 96 kHz beside two reference points, a saw summed one sine at a
 * time and a plain stereo copy. The generator runs share generateTone and differ only in the type
 * value they pass. Generator and naive runs report core_share_percent, while the copy gives only
 * its time per block, so compare it by time.
 */
#include <benchmark/benchmark.h>

#include "../tests/support/TestParameters.h"
#include "dsp/loopers/TestAudioGenerator.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr double rate = 96000.0;
constexpr int blockSize = 512;

// The 20 Hz tones at 96 kHz have the most partials: 2399 for the saw, 1200 for square and triangle.
void generateTone (benchmark::State& state, float type)
{
    zu::test::TestParameters params;
    params.set ("testGenType", type);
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

void GeneratorSaw20HzAt96k (benchmark::State& state) { generateTone (state, 14.0f); }
void GeneratorSquare20HzAt96k (benchmark::State& state) { generateTone (state, 15.0f); }
void GeneratorTriangle20HzAt96k (benchmark::State& state) { generateTone (state, 13.0f); }

// The reference the tones are checked against: one sine call per partial.
void NaiveSaw20HzAt96kBaseline (benchmark::State& state)
{
    constexpr double pi = 3.14159265358979323846;
    std::vector<float> left (blockSize, 0.0f);
    double phase = 0.0;
    for (auto _ : state)
    {
        for (auto& sample : left)
        {
            double sum = 0.0;
            // Stops strictly below half the sample rate, so no partial aliases. The alternating
            // signs make the sum approach 2 * phase: it climbs from 0 to nearly 1 at half a cycle,
            // then jumps to nearly -1.
            for (int k = 1; k * 20.0 < rate / 2.0; ++k)
                sum += (k % 2 == 1 ? 2.0 : -2.0) / (pi * k) * std::sin (2.0 * pi * k * phase);
            sample = (float) sum;
            phase += 20.0 / rate;
            // Keeps phase in [0, 1), so the sine arguments stay small and precise however many
            // blocks run. One cycle takes 4800 samples and continues from block to block.
            phase -= std::floor (phase);
        }
        benchmark::DoNotOptimize (left.data());
    }
    // An inverted rate is time / (iterations * value). The value here is 512 / 9 600 000, about
    // 53.3 microseconds, so a block that takes that long out of its 5.33 ms reads as 1 percent.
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
BENCHMARK (GeneratorSquare20HzAt96k);
BENCHMARK (GeneratorTriangle20HzAt96k);
BENCHMARK (NaiveSaw20HzAt96kBaseline);
BENCHMARK (PlainCopyBaseline);
BENCHMARK_MAIN();
