// Modulation effects and filters at 48 kHz stereo in 64-sample blocks, at their most expensive
// settings, beside a plain copy of the same block. A block lasts 1333 us, so an effect stays within
// 1 % of one core while its time per block is under the "budget_ns" shown beside it.
#include <benchmark/benchmark.h>

#include "dsp/Flanger.h"
#include "dsp/HpLpFilter.h"
#include "dsp/Phaser.h"
#include "dsp/Tremolo.h"
#include "dsp/Wah.h"
#include "tests/support/TestParameters.h"

#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

using Settings = std::vector<std::pair<const char*, float>>;

// The "in" pair is filled once with noise and then only read; the other pair is what an effect
// overwrites in place until refill restores it.
struct Block
{
    Block()
    {
        // The fixed seed gives the same noise on each run of one build. Both channels draw from
        // the one generator in turn, so the right channel differs from the left.
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        for (auto* channel : { &inLeft, &inRight })
            for (auto& s : *channel)
                s = noise (rng);
    }

    // A fresh input every block keeps feedback paths from running away over millions of passes.
    void refill() noexcept
    {
        std::memcpy (left.data(), inLeft.data(), sizeof (float) * blockSize);
        std::memcpy (right.data(), inRight.data(), sizeof (float) * blockSize);
    }

    std::vector<float> inLeft = std::vector<float> (blockSize), inRight = std::vector<float> (blockSize);
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
};

void reportBudget (benchmark::State& state)
{
    // 1 % of the block's duration: 64 / 48000 s is 1333333 ns, so the counter shows about 13333
    // ns.
    state.counters["budget_ns"] = 1.0e9 * blockSize / sampleRate / 100.0;
}

// Attach and prepare come in as callables because the effects' signatures differ. The settings are
// written before the effect attaches to their tree, and params is declared before effect, so the
// tree outlives the object attached to it.
template <typename Effect, typename Attach, typename Prepare>
void runEffect (benchmark::State& state, const Settings& settings, Attach attach, Prepare prepare)
{
    zu::test::TestParameters params;
    for (const auto& [id, value] : settings)
        params.set (id, value);
    Effect effect;
    attach (effect, params.tree);
    prepare (effect);

    // Flushes denormals to zero for the whole loop; decaying feedback and filter tails could
    // otherwise reach them and slow the arithmetic.
    juce::ScopedNoDenormals noDenormals;
    Block block;
    for (auto _ : state)
    {
        // The refill lies inside the timed loop, so each effect's figure includes the cost that
        // BM_BlockCopy measures alone; subtract that row for the net time.
        block.refill();
        effect.processStereo (block.left.data(), block.right.data(), blockSize);
        // Lets the buffer's address escape, so that with ClobberMemory the compiler must treat the
        // samples written there as used and keep the work.
        benchmark::DoNotOptimize (block.left.data());
        benchmark::ClobberMemory();
    }
    reportBudget (state);
}

// Serves the effects whose attach takes a tree and a prefix and whose prepare takes just rate and
// block size; the others call runEffect themselves.
template <typename Effect>
void runPrefixed (benchmark::State& state, const char* prefix, const Settings& settings)
{
    runEffect<Effect> (
        state, settings, [prefix] (Effect& e, juce::AudioProcessorValueTreeState& tree)
        { e.attach (&tree, prefix); },
        [] (Effect& e)
        { e.prepare (sampleRate, blockSize); });
}

void BM_BlockCopy (benchmark::State& state)
{
    Block block;
    for (auto _ : state)
    {
        block.refill();
        benchmark::DoNotOptimize (block.left.data());
        benchmark::ClobberMemory();
    }
    reportBudget (state);
}

void BM_FlangerNormal (benchmark::State& state)
{
    runPrefixed<zu::dsp::Flanger> (state, "flanger", { { "flangerEnabled", 1.0f }, { "flangerMaxDelay", 66.0f }, { "flangerFeedback", 0.95f }, { "flangerRateLinked", 0.0f }, { "flangerRightRate", 7.0f }, { "flangerWaveform", 1.0f } });
}

// Sets flangerMode to 1 and, unlike the normal row, leaves flangerWaveform at the fixture's own
// value.
void BM_FlangerBarberpole (benchmark::State& state)
{
    runPrefixed<zu::dsp::Flanger> (state, "flanger", { { "flangerEnabled", 1.0f }, { "flangerMaxDelay", 66.0f }, { "flangerFeedback", 0.95f }, { "flangerMode", 1.0f }, { "flangerRateLinked", 0.0f }, { "flangerRightRate", 7.0f } });
}

void BM_PhaserNormal12Stages (benchmark::State& state)
{
    runPrefixed<zu::dsp::Phaser> (state, "phaser", { { "phaserEnabled", 1.0f }, { "phaserStages", 12.0f }, { "phaserFeedback", 0.95f }, { "phaserRateLinked", 0.0f }, { "phaserRightRate", 7.0f } });
}

// The normal phaser row's settings plus phaserMode 1, so the gap between the two rows is the cost
// of that mode.
void BM_PhaserBarberpole12Stages (benchmark::State& state)
{
    runPrefixed<zu::dsp::Phaser> (state, "phaser", { { "phaserEnabled", 1.0f }, { "phaserStages", 12.0f }, { "phaserFeedback", 0.95f }, { "phaserMode", 1.0f }, { "phaserRateLinked", 0.0f }, { "phaserRightRate", 7.0f } });
}

void BM_TremoloTriangleUnlinked (benchmark::State& state)
{
    runEffect<zu::dsp::Tremolo> (
        state,
        { { "tremoloEnabled", 1.0f }, { "tremoloDepth", 1.0f }, { "tremoloWaveform", 1.0f }, { "tremoloRateLinked", 0.0f }, { "tremoloRightRate", 20.0f } },
        [] (zu::dsp::Tremolo& e, juce::AudioProcessorValueTreeState& tree)
        { e.attach (&tree); },
        [] (zu::dsp::Tremolo& e)
        { e.prepare (sampleRate, blockSize); });
}

void BM_Wah (benchmark::State& state)
{
    runPrefixed<zu::dsp::Wah> (state, "wah", { { "wahEnabled", 1.0f }, { "wahQ", 20.0f }, { "wahMix", 0.5f } });
}

void BM_HpLpFilterBothSides (benchmark::State& state)
{
    // The third argument of prepare is what keeps this effect from going through runPrefixed.
    runEffect<zu::dsp::HpLpFilter> (
        state,
        { { "flt1Enabled", 1.0f }, { "flt1HPFFreq", 200.0f }, { "flt1LPFFreq", 5000.0f }, { "flt1FilterQ", 10.0f } },
        [] (zu::dsp::HpLpFilter& e, juce::AudioProcessorValueTreeState& tree)
        { e.attach (&tree, "flt1"); },
        [] (zu::dsp::HpLpFilter& e)
        { e.prepare (sampleRate, blockSize, 2); });
}
} // namespace

BENCHMARK (BM_BlockCopy);
BENCHMARK (BM_FlangerNormal);
BENCHMARK (BM_FlangerBarberpole);
BENCHMARK (BM_PhaserNormal12Stages);
BENCHMARK (BM_PhaserBarberpole12Stages);
BENCHMARK (BM_TremoloTriangleUnlinked);
BENCHMARK (BM_Wah);
BENCHMARK (BM_HpLpFilterBothSides);

int main (int argc, char** argv)
{
    // Declared first so that JUCE's message manager, which the parameter trees' timers need,
    // outlives the benchmarks.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
