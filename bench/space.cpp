/*
 * Times the reverb and the delay while the slots they have left still ring out, and the YIN tuner
 * both spread over blocks and as one whole window. BlockFeed supplies the input block by block,
 * and its copying is part of the loop time, which is why a copy-only benchmark stands beside the
 * others. The two effects share runWithFiveTails, which builds the tails before timing and
 * rebuilds them with the timer paused.
 */
#include "BlockBench.h"

#include "dsp/Reverb.h"
#include "dsp/StereoDelay.h"
#include "dsp/YinPitchDetector.h"
#include "tests/support/TestParameters.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using namespace zu::bench;

constexpr int tunerWindow = 4096;

// Hands out fresh copies because the effects process in place and would otherwise overwrite the
// signal. It holds only a reference, so the signal must outlive it.
struct BlockFeed
{
    const Signal& signal;
    std::vector<float> left = std::vector<float> ((size_t) blockSize), right = std::vector<float> ((size_t) blockSize);
    size_t position = 0;

    void next()
    {
        std::copy_n (signal.left.begin() + (std::ptrdiff_t) position, blockSize, left.begin());
        std::copy_n (signal.right.begin() + (std::ptrdiff_t) position, blockSize, right.begin());
        // Wrapping at size - blockSize keeps a full block readable from every position, and needs
        // a signal longer than one block. With 1000 samples and blocks of 64, position 896 is
        // followed by 960 % 936 = 24.
        position = (position + blockSize) % (signal.left.size() - blockSize);
    }
};

// Visits every slot with signal and ends on slot F, so that slots A-E ring out behind it.
template <typename Effect, typename Process>
void startFiveTails (Effect& effect, BlockFeed& feed, Process&& process)
{
    for (int slot = 0; slot < 6; ++slot)
    {
        effect.setActiveSlot (slot);
        for (int b = 0; b < 100; ++b)
        {
            feed.next();
            process (feed.left.data(), feed.right.data());
        }
    }
}

// The effect must offer setActiveSlot and isRinging, and process must work on the two channels in
// place. Slot 5 stays active throughout the timed loop.
template <typename Effect, typename Process>
void runWithFiveTails (benchmark::State& state, Effect& effect, Process&& process)
{
    // Decaying tails sink into denormal values, which many processors handle slowly. Flushing them
    // to zero keeps that out of the timing.
    juce::ScopedNoDenormals noDenormals;
    const auto signal = makeSignal();
    BlockFeed feed { signal };
    startFiveTails (effect, feed, process);

    for (auto _ : state)
    {
        feed.next();
        process (feed.left.data(), feed.right.data());
        benchmark::DoNotOptimize (feed.left.data());
        benchmark::ClobberMemory();

        // Slot 0 has rung out the longest and slot 4 the shortest. Without a restart, later
        // iterations would time fewer tails than the benchmark's name says.
        if (! effect.isRinging (0) || ! effect.isRinging (4))
        {
            state.PauseTiming();
            startFiveTails (effect, feed, process);
            state.ResumeTiming();
        }
    }
    reportCoreShare (state);
}

void BM_BufferCopy (benchmark::State& state)
{
    const auto signal = makeSignal();
    BlockFeed feed { signal };
    for (auto _ : state)
    {
        feed.next();
        benchmark::DoNotOptimize (feed.left.data());
        benchmark::ClobberMemory();
    }
    reportCoreShare (state);
}

void BM_ReverbFiveTails (benchmark::State& state)
{
    zu::test::TestParameters params;
    // Only the first entry spells out std::pair, and the others take the type deduced from it, so
    // it has to stay on whichever entry comes first.
    for (auto [id, value] : { std::pair { "reverbEnabled", 1.0f }, { "reverbSpillover", 1.0f }, { "reverbRoomSize", 0.95f }, { "reverbMix", 0.4f }, { "reverbLPFFreq", 8000.0f }, { "reverbHPFFreq", 80.0f } })
        params.set (id, value);
    zu::dsp::Reverb reverb;
    reverb.attach (&params.tree);
    reverb.prepare (sampleRate, blockSize, 2);
    runWithFiveTails (state, reverb, [&] (float* l, float* r)
                      { reverb.processStereo (l, r, blockSize); });
}

void BM_DelayFiveTails (benchmark::State& state)
{
    zu::test::TestParameters params;
    for (auto [id, value] : { std::pair { "delayEnabled", 1.0f }, { "delaySpillover", 1.0f }, { "delayFeedback", 0.9f }, { "delayMix", 0.4f }, { "delayLeftTime", 300.0f }, { "delayRightTime", 450.0f }, { "delayLPFFreq", 8000.0f }, { "delayHPFFreq", 80.0f } })
        params.set (id, value);
    zu::dsp::StereoDelay delay;
    delay.attach (&params.tree);
    delay.prepare (sampleRate, blockSize);
    runWithFiveTails (state, delay, [&] (float* l, float* r)
                      { delay.process (l, r, blockSize); });
}

// The processor's tuner path per 64-sample block: fill the ring, start a window when it is full
// and run the block's share of the detection. Also reports the slowest single block, as a
// percentage of the block's duration.
void BM_TunerBlocks (benchmark::State& state)
{
    // Argument 1 feeds noise, which has no dip below the threshold and so needs every lag.
    auto signal = makeSignal();
    if (state.range (0) == 1)
    {
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        // Only the left channel is replaced, since the tuner loop reads nothing else.
        for (auto& s : signal.left)
            s = noise (rng);
    }
    BlockFeed feed { signal };
    zu::dsp::YinPitchDetector detector;
    detector.prepare (sampleRate, tunerWindow);
    std::vector<float> ring ((size_t) tunerWindow);
    int ringPosition = 0;
    // Per-block times, kept so that the slowest blocks can be told from a rare preemption.
    std::vector<double> blockSeconds (1 << 20, 0.0);
    // Counts every block, while the index wraps, so after 1 048 576 blocks the oldest times are
    // overwritten.
    size_t measured = 0;

    for (auto _ : state)
    {
        feed.next();
        // Started after the feed, so the per-block figures leave out the input copy that the
        // loop's own time includes.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < blockSize; ++i)
        {
            ring[(size_t) ringPosition++] = feed.left[(size_t) i];
            // A window fills every 4096 / 64 = 64 blocks. It is handed over just as the position
            // returns to 0, so the samples lie in time order from the start of the ring.
            if (ringPosition == tunerWindow)
            {
                ringPosition = 0;
                detector.startDetection (ring.data(), tunerWindow);
            }
        }
        benchmark::DoNotOptimize (detector.continueDetection (blockSize));
        blockSeconds[measured++ % blockSeconds.size()] =
            std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    reportCoreShare (state);

    // Drops the entries that were never written. Their zeros would sort to the front and pull the
    // percentile down.
    blockSeconds.resize (std::min (measured, blockSeconds.size()));
    std::sort (blockSeconds.begin(), blockSeconds.end());
    const auto percentOfBlock = [&] (double quantile)
    {
        // The index is rounded down: for 50 000 blocks, 0.999 * 49 999 gives entry 49 949, and 1.0
        // gives the last, slowest one. At least one time is needed, as size() - 1 wraps around for
        // none.
        const auto index = (size_t) (quantile * (double) (blockSeconds.size() - 1));
        return blockSeconds[index] / (blockSize / sampleRate) * 100.0;
    };
    state.counters["worst_block_percent"] = percentOfBlock (1.0);
    state.counters["p999_block_percent"] = percentOfBlock (0.999);
}

// The same window computed in one call, as it was before the work was spread.
void BM_TunerWholeWindow (benchmark::State& state)
{
    const auto signal = makeSignal();
    zu::dsp::YinPitchDetector detector;
    detector.prepare (sampleRate, tunerWindow);
    for (auto _ : state)
        benchmark::DoNotOptimize (detector.detectPitch (signal.left.data(), tunerWindow));
    // Reads as 100 when one whole window takes exactly as long as one block lasts.
    state.counters["percent_of_64_block"] = benchmark::Counter (blockSize / sampleRate / 100.0,
                                                                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_BufferCopy);
BENCHMARK (BM_ReverbFiveTails);
BENCHMARK (BM_DelayFiveTails);
BENCHMARK (BM_TunerBlocks)->Arg (0)->Arg (1);
BENCHMARK (BM_TunerWholeWindow);
BENCHMARK_MAIN();
