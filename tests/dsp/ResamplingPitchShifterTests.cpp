/*
 * Tests the resampling shifter on its own, set through direct calls instead of bound parameters.
 * One helper builds a prepared instance and another streams a signal through it in uneven blocks.
 * The central quantity is the window, which is also the delay at zero semitones, so several tests
 * read it from the shifter and derive their expected sample positions from it. The remaining
 * checks cover pitch accuracy, reading stale audio from the ring, the glide back to zero and
 * allocations.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "SpectrumProbe.h"
#include "dsp/ResamplingPitchShifter.h"
#include "support/AllocationCounter.h"

using zu::dsp::ResamplingPitchShifter;

namespace
{
// Settings go in before prepare here; the window test also applies them afterwards to show that
// the order does not matter.
std::unique_ptr<ResamplingPitchShifter> makeShifter (double rate, float semitones, float crossfadeMs)
{
    auto shifter = std::make_unique<ResamplingPitchShifter>();
    shifter->setSemitones (semitones);
    shifter->setCrossfadeMs (crossfadeMs);
    shifter->prepare (rate, 512);
    return shifter;
}

// Runs a mono signal through both channels in blocks of varying length; returns the left output.
std::vector<float> run (ResamplingPitchShifter& shifter, std::vector<float> signal)
{
    // The right channel is a copy that gets processed too but is dropped; the left one is
    // processed in place and returned.
    std::vector<float> right = signal;
    // The sizes repeat in this order and never exceed the 512 samples given to prepare. The
    // single-sample block and the odd lengths move the block boundaries around relative to the
    // window.
    const int blocks[] { 64, 1, 333, 512, 7 };
    for (size_t done = 0, b = 0; done < signal.size(); ++b)
    {
        const auto n = std::min ((size_t) blocks[b % std::size (blocks)], signal.size() - done);
        shifter.process (signal.data() + done, right.data() + done, (int) n);
        done += n;
    }
    return signal;
}

std::vector<float> resamplerNoise (size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> out (length);
    for (auto& x : out)
        x = dist (rng);
    return out;
}
} // namespace

TEST (ResamplingPitchShifter, WindowFollowsTranspositionAndCrossfade)
{
    struct Case
    {
        double rate;
        float crossfadeMs, semitones;
        int window;
    };
    // Each window is the crossfade in whole samples times a factor: 4 at 0 semitones, 5 at 7, 6 at
    // 12 and 10 at 24, the same upwards and downwards, with a cap of 8192. For example, 2 ms at
    // 44100 Hz is 88 samples, and 88 * 5 = 440. At 22050 Hz, 1 ms is 22 samples, raised to 32, and
    // 32 * 4 = 128.
    const Case cases[] {
        { 44100.0, 2.0f, 0.0f, 352 },
        { 44100.0, 2.0f, 7.0f, 440 },
        { 44100.0, 2.0f, 12.0f, 528 },
        { 44100.0, 2.0f, -12.0f, 528 },
        { 44100.0, 2.0f, 24.0f, 880 },
        { 44100.0, 2.0f, -24.0f, 880 },
        { 44100.0, 5.0f, 0.0f, 880 },
        { 44100.0, 5.0f, 7.0f, 1100 },
        { 44100.0, 5.0f, 12.0f, 1320 },
        { 44100.0, 5.0f, -12.0f, 1320 },
        { 44100.0, 5.0f, 24.0f, 2200 },
        { 44100.0, 5.0f, -24.0f, 2200 },
        { 44100.0, 20.0f, 0.0f, 3528 },
        { 44100.0, 20.0f, 7.0f, 4410 },
        { 44100.0, 20.0f, 12.0f, 5292 },
        { 44100.0, 20.0f, -12.0f, 5292 },
        { 44100.0, 20.0f, 24.0f, 8192 },
        { 44100.0, 20.0f, -24.0f, 8192 },
        // Out-of-range settings are clamped: 30 st acts as 24, 50 ms as 20, 0.2 ms as 1 ms (44 samples).
        { 44100.0, 5.0f, 30.0f, 2200 },
        { 44100.0, 50.0f, 0.0f, 3528 },
        { 44100.0, 0.2f, 0.0f, 176 },
        // The crossfade length itself stays within 32..1024 samples.
        { 22050.0, 1.0f, 0.0f, 128 },
        { 96000.0, 20.0f, 0.0f, 4096 },
        { 96000.0, 20.0f, 12.0f, 6144 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.crossfadeMs << " ms, " << c.semitones << " st");
        auto shifter = makeShifter (c.rate, c.semitones, c.crossfadeMs);
        EXPECT_EQ (shifter->window.load(), c.window);

        // The same window when the settings arrive after prepare, in either order.
        auto late = makeShifter (c.rate, 0.0f, 5.0f);
        // Starts from 0 semitones and 5 ms, so both values have to be recalculated on a shifter
        // that is already prepared.
        late->setCrossfadeMs (c.crossfadeMs);
        late->setSemitones (c.semitones);
        EXPECT_EQ (late->window.load(), c.window);
    }
}

TEST (ResamplingPitchShifter, ZeroSemitonesDelaysByExactlyTheWindow)
{
    for (float crossfadeMs : { 2.0f, 5.0f, 20.0f })
    {
        SCOPED_TRACE (crossfadeMs);
        auto shifter = makeShifter (44100.0, 0.0f, crossfadeMs);
        // Until the first input sample has travelled through the window the output is exactly
        // zero; from then on it is a bit-for-bit copy, which leaves no room for interpolation or
        // crossfade rounding.
        const auto w = (size_t) shifter->window.load();
        const auto input = resamplerNoise (20000, 7);
        const auto output = run (*shifter, input);

        for (size_t i = 0; i < output.size(); ++i)
            ASSERT_EQ (output[i], i < w ? 0.0f : input[i - w]) << i;
    }
}

TEST (ResamplingPitchShifter, TransposesASineByTheSetInterval)
{
    struct Case
    {
        float semitones;
        double expected;
    };
    // The expected pitch is 440 * 2^(semitones / 12), so 7 semitones give about 659.3 Hz.
    const Case cases[] { { 12.0f, 880.0 }, { -12.0f, 220.0 }, { 7.0f, 440.0 * std::pow (2.0, 7.0 / 12.0) }, { 24.0f, 1760.0 }, { -24.0f, 110.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.semitones);
        auto shifter = makeShifter (44100.0, c.semitones, 5.0f);
        const auto output = run (*shifter, zu::test::sine (440.0, 44100.0, 44100));
        const zu::test::SpectrumProbe spectrum (output, 20000, 44100.0);

        EXPECT_NEAR (spectrum.dominantFrequency(), c.expected, 2.0 * spectrum.binWidth());
        // The original pitch has to be well down as well, so a shifter that merely mixed the new
        // tone with the input would fail.
        EXPECT_GT (spectrum.levelAt (c.expected), 10.0f * spectrum.levelAt (440.0));
    }
}

// A head that overtook the write head would read the ring's oldest audio, written about 16384
// samples earlier. After the input stops, every honest head reads silence within W + 128 samples.
TEST (ResamplingPitchShifter, NoHeadReadsAheadOfTheWriteIndex)
{
    struct Case
    {
        double rate;
        float crossfadeMs, semitones;
    };
    const Case cases[] { { 44100.0, 5.0f, 12.0f }, { 44100.0, 5.0f, 19.0f }, { 44100.0, 5.0f, 20.0f }, { 44100.0, 5.0f, 22.0f }, { 44100.0, 5.0f, 24.0f }, { 44100.0, 2.0f, 24.0f }, { 44100.0, 20.0f, 24.0f }, { 96000.0, 20.0f, 24.0f }, { 22050.0, 1.0f, 24.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.crossfadeMs << " ms, " << c.semitones << " st");
        auto shifter = makeShifter (c.rate, c.semitones, c.crossfadeMs);
        const size_t toneLength = 40000;
        auto input = resamplerNoise (toneLength, 3);
        // The silent tail is as long as the ring, so a head reading the wrong region would meet
        // leftover noise before the signal ends. It is also longer than the largest allowance,
        // 8192 + 132 = 8324 samples.
        input.resize (toneLength + ResamplingPitchShifter::ringSize, 0.0f);
        const auto output = run (*shifter, input);

        // For 5 ms and 24 semitones at 44100 Hz the window is 2200, so silence is required from
        // sample 40000 + 2200 + 132 = 42332 onwards.
        const auto quietFrom = output.begin() + (long) (toneLength + (size_t) shifter->window.load() + 128 + 4);
        const auto stale = std::find_if (quietFrom, output.end(), [] (float x)
                                         { return x != 0.0f; });
        EXPECT_EQ (stale, output.end()) << "old audio " << stale - output.begin() - (long) toneLength
                                        << " samples after the input stopped";
    }
}

TEST (ResamplingPitchShifter, GlideBackToZeroEndsInExactPassThrough)
{
    auto shifter = makeShifter (44100.0, 3.0f, 5.0f);
    // Runs at 3 semitones first, so the heads are away from their resting positions and the glide
    // has something to undo.
    run (*shifter, resamplerNoise (8000, 11));
    shifter->setSemitones (0.0f);

    // Read after the change to zero semitones, because the window follows that setting at once:
    // 880 here. The check starts at sample 4410, so the earliest input it looks up is 4410 - 880 =
    // 3530, well inside the second signal.
    const auto w = (size_t) shifter->window.load();
    const auto input = resamplerNoise (20000, 12);
    const auto output = run (*shifter, input);
    // 3 ms time constant: well within 0.1 % of the ratio after 100 ms, and any crossfade has ended.
    for (size_t i = 4410; i < output.size(); ++i)
        ASSERT_EQ (output[i], input[i - w]) << i;
}

TEST (ResamplingPitchShifter, ProcessingAllocatesNothing)
{
    auto shifter = makeShifter (48000.0, 24.0f, 5.0f);
    // Shifter and buffers are created before the counter, so their own allocations stay out of the
    // count.
    std::vector<float> l (512, 0.25f), r (512, -0.25f);
    zu::test::AllocationCounter counter;
    for (int i = 0; i < 40; ++i)
    {
        // Jumps four octaves between one block and the next, so the shifter is kept gliding
        // throughout the counted stretch.
        shifter->setSemitones (i % 2 == 0 ? 24.0f : -24.0f);
        shifter->process (l.data(), r.data(), 512);
    }
    EXPECT_EQ (counter.count(), 0u);
}
