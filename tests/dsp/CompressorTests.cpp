/*
 * Checks the compressor at three levels: the static gain formula with fixed numbers, parameter
 * binding and make-up gain, and whole programmes run through the mono and stereo paths. Tests set
 * parameters in a shared tree, attach a compressor under a prefix, call prepare, then process
 * buffers in place and read the published atomics. The fixture holds one tree and one compressor;
 * tests that need a second detector history attach another instance to the same tree. Signals run
 * long enough for the envelope to settle before a level is compared with the static curve.
 */
#include <gtest/gtest.h>

#include "dsp/Compressor.h"
#include "support/AllocationCounter.h"
#include "support/AudioChecks.h"
#include "support/TestParameters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

using zu::dsp::Compressor;

namespace
{
// Member order matters: params is declared first, so it is built before the compressor and
// destroyed after it, and the tree outlives the object attached to it.
struct CompressorTest : ::testing::Test
{
    zu::test::TestParameters params;
    Compressor compressor;

    // Peak detection straight from the input, hard knee, no make-up: the output level then follows
    // the static curve exactly once the envelope has settled.
    void bindForStaticCurve (const juce::String& prefix = "comp")
    {
        // The first element names std::pair so that the list's type can be deduced; the bare
        // braces after it then convert to that pair. Values set here overwrite earlier ones, so a
        // test that wants a different PeakRms or Threshold must set it after this call.
        for (auto [suffix, value] : { std::pair { "Threshold", -20.0f }, { "Ratio", 4.0f }, { "Knee", 0.0f }, { "Attack", 0.1f }, { "Release", 10.0f }, { "Makeup", 0.0f }, { "FeedforwardBackward", 0.0f }, { "PeakRms", 0.0f }, { "ParallelMix", 1.0f }, { "Enabled", 1.0f } })
            params.set (prefix + suffix, value);
        // Attaching does not prepare: each caller still has to call prepare with its own rate and
        // block size before processing.
        compressor.attach (&params.tree, prefix);
    }
};

// A sine whose every seventh sample keeps the full amplitude while the others are scaled to 0.6,
// which gives the detector sharp peaks. Sample 0 is sin(0), so it is zero whatever the amplitude,
// and a comparison on that sample could not reveal a gain change.
std::vector<float> testSignal (int numSamples, float amplitude)
{
    std::vector<float> s ((size_t) numSamples);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = amplitude * (float) std::sin (0.05 * (double) i) * (i % 7 == 0 ? 1.0f : 0.6f);
    return s;
}
} // namespace

TEST (CompressorGainComputer, SoftKneeAndHardKneeFollowTheStaticCurve)
{
    struct Case
    {
        // Both level and expected are in decibels, and expected is a positive amount of reduction,
        // not a negative gain.
        float knee, level, expected;
    };
    // Threshold -20 dB, ratio 4 (slope 0.75).
    const Case cases[] = {
        { 6.0f, -30.0f, 0.0f },
        { 6.0f, -23.0f, 0.0f },
        { 6.0f, -20.0f, 0.5625f },
        { 6.0f, -17.0f, 2.25f },
        { 6.0f, -10.0f, 7.5f },
        { 0.0f, -20.0f, 0.0f },
        { 0.0f, -19.0f, 0.75f },
        { 0.0f, 0.0f, 15.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (Compressor::gainReductionFor (c.level, c.knee, -20.0f, 4.0f), c.expected, 1.0e-5f)
            << "knee " << c.knee << " level " << c.level;

    // Ratio 1 makes the slope zero, so the result must be exactly zero below, inside and above the
    // knee, hence the exact comparison.
    for (float level : { -40.0f, -10.0f, 0.0f })
        EXPECT_EQ (Compressor::gainReductionFor (level, 6.0f, -20.0f, 1.0f), 0.0f) << "ratio 1 never reduces";
}

// Shows that values present before attach are picked up, that later changes arrive too, and that
// the whole parameter name is matched: "comp" is the beginning of "comp2", yet the two families
// must stay apart.
TEST_F (CompressorTest, GainComputerReadsTheBoundParameters)
{
    params.set ("comp2Threshold", -20.0f);
    params.set ("comp2Knee", 6.0f);
    params.set ("comp2Ratio", 4.0f);
    params.set ("compThreshold", -40.0f); // the other instance's family
    compressor.attach (&params.tree, "comp2");

    // The same point as in the static table, -17 dB giving 2.25 dB, now with threshold, knee and
    // ratio taken from the tree. The other family's -40 dB threshold would give 0.75 x 23 = 17.25
    // dB instead.
    EXPECT_NEAR (compressor.computeGainReduction (-17.0f), 2.25f, 1.0e-5f);

    params.set ("compThreshold", -50.0f);
    EXPECT_FLOAT_EQ (compressor.threshold.baseValue.load(), -20.0f);
    params.set ("comp2Threshold", -30.0f);
    EXPECT_FLOAT_EQ (compressor.threshold.baseValue.load(), -30.0f);
}

// Automatic make-up restores half of the reduction a 0 dB signal would get: 12 x 0.75 / 2 = 4.5 dB
// at a -12 dB threshold, and 24 x 0.75 / 2 = 9 dB at -24 dB. The stored gain is linear, so the
// expectations are converted from decibels.
TEST_F (CompressorTest, AutoMakeupFollowsThresholdAndRatioAndOverridesManualMakeup)
{
    params.set ("compThreshold", -12.0f);
    params.set ("compRatio", 4.0f);
    params.set ("compMakeup", 3.0f);
    params.set ("compAutoMakeup", 1.0f);
    compressor.attach (&params.tree, "comp");

    const auto gainFor = [] (float db)
    { return std::pow (10.0f, db / 20.0f); };
    EXPECT_NEAR (compressor.makeupGain.load(), gainFor (4.5f), 1.0e-5f);

    params.set ("compThreshold", -24.0f);
    EXPECT_NEAR (compressor.makeupGain.load(), gainFor (9.0f), 1.0e-5f);

    params.set ("compMakeup", 10.0f);
    EXPECT_NEAR (compressor.makeupGain.load(), gainFor (9.0f), 1.0e-5f) << "manual make-up ignored while automatic";

    // The manual value of 10 dB was set while automatic make-up was on. It must have been
    // remembered, because it takes effect here without being set again.
    params.set ("compAutoMakeup", 0.0f);
    EXPECT_NEAR (compressor.makeupGain.load(), gainFor (10.0f), 1.0e-5f);
}

// Heavy compression and automatic make-up are both on, so even a small share of the wet signal
// would show. The comparisons are exact: a mix of zero has to return the input samples themselves,
// not a close rounding of them.
TEST_F (CompressorTest, ParallelMixZeroLeavesTheSignalIdentical)
{
    params.set ("compParallelMix", 0.0f);
    params.set ("compThreshold", -50.0f);
    params.set ("compRatio", 20.0f);
    params.set ("compAutoMakeup", 1.0f);
    params.set ("compEnabled", 1.0f);
    compressor.attach (&params.tree, "comp");
    compressor.prepare (48000.0, 256);

    const auto input = testSignal (2048, 0.8f);
    auto left = input, right = input, mono = input;
    // The mono path gets its own instance, since running both paths through one compressor would
    // feed the same audio twice into one detector history.
    Compressor monoCompressor;
    monoCompressor.attach (&params.tree, "comp");
    monoCompressor.prepare (48000.0, 256);
    for (int start = 0; start < 2048; start += 256)
    {
        compressor.processStereo (left.data() + start, right.data() + start, 256);
        monoCompressor.processMono (mono.data() + start, 256);
    }

    EXPECT_EQ (left, input);
    EXPECT_EQ (right, input);
    EXPECT_EQ (mono, input);
    EXPECT_GT (compressor.gainReductionDb.load(), 10.0f) << "the detector still ran";
}

TEST_F (CompressorTest, SettledOutputSitsOnTheStaticCurveForEveryDetectorBlend)
{
    // A constant 0.5 (-6.02 dB) against threshold -20 dB, ratio 4. Peak, RMS or a blend of both see
    // the same level; feedback detection sees the reduced output and settles where the reduction
    // equals 0.75 x (output level + 20 dB).
    struct Case
    {
        // The first two fields are blends from 0 to 1: 0 is pure peak or pure feedforward
        // detection, 1 is pure RMS or pure feedback.
        float peakRms, feedback, expectedReductionDb;
    };
    // Feedforward: -6.02 dB is 13.98 dB over the threshold, and 13.98 x 0.75 gives about 10.485
    // dB. Feedback: the reduction r solves r = 0.75 x (13.98 - r), so r = 10.485 / 1.75, about
    // 5.991 dB.
    for (const auto& c : { Case { 0.0f, 0.0f, 10.4847f }, Case { 0.5f, 0.0f, 10.4847f }, Case { 1.0f, 0.0f, 10.4847f }, Case { 0.0f, 1.0f, 5.9913f } })
    {
        SCOPED_TRACE (testing::Message() << "peak/rms " << c.peakRms << " feedback " << c.feedback);
        // Each case gets a new tree and compressor, so no envelope or RMS history carries over
        // from the previous blend.
        zu::test::TestParameters p;
        Compressor comp;
        for (auto [suffix, value] : { std::pair { "compThreshold", -20.0f }, { "compRatio", 4.0f }, { "compKnee", 0.0f }, { "compAttack", 0.1f }, { "compRelease", 10.0f }, { "compMakeup", 0.0f }, { "compParallelMix", 1.0f }, { "compEnabled", 1.0f } })
            p.set (suffix, value);
        p.set ("compPeakRms", c.peakRms);
        p.set ("compFeedforwardBackward", c.feedback);
        comp.attach (&p.tree, "comp");
        comp.prepare (48000.0, 64);

        // 9600 samples are 200 ms, twenty times the 10 ms release and far more than the 0.1 ms
        // attack, so the last sample can be taken as settled.
        std::vector<float> left (9600, 0.5f), right (9600, 0.5f);
        for (int start = 0; start < 9600; start += 64)
            comp.processStereo (left.data() + start, right.data() + start, 64);

        EXPECT_NEAR (comp.gainReductionDb.load(), c.expectedReductionDb, 0.02f);
        // Ties the published reduction to the audio itself: 10.4847 dB down from 0.5 is about
        // 0.1495, so a correct meter over a wrong gain would still fail.
        EXPECT_NEAR (left.back(), 0.5f * std::pow (10.0f, -c.expectedReductionDb / 20.0f), 2.0e-4f);
        EXPECT_FLOAT_EQ (left.back(), right.back());
    }
}

// The per-sample core written out plainly, with JUCE's ballistics filter handed both times at every
// sample: the compressor keeps the coefficients of the times it switches between and must give the
// same envelope. Bursts make the automatic attack switch and the program release move.
TEST (CompressorModel, AutomaticAttackAndProgramReleaseFollowTheSampleBySampleCore)
{
    constexpr double rate = 48000.0;
    constexpr float threshold = -24.0f, ratio = 4.0f, knee = 6.0f, attack = 10.0f, release = 50.0f, feedback = 0.5f, blend = 0.5f;
    zu::test::TestParameters params;
    for (auto [id, value] : { std::pair { "compThreshold", threshold }, { "compRatio", ratio }, { "compKnee", knee }, { "compAttack", attack }, { "compRelease", release }, { "compMakeup", 0.0f }, { "compAutoMakeup", 0.0f }, { "compFeedforwardBackward", feedback }, { "compPeakRms", blend }, { "compParallelMix", 1.0f }, { "compProgramRelease", 1.0f }, { "compAutoAttack", 1.0f }, { "compEnabled", 1.0f } })
        params.set (id, value);
    Compressor compressor;
    compressor.attach (&params.tree, "comp");
    compressor.prepare (rate, 64);

    std::vector<float> input (24000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (float) std::sin (0.03 * (double) i) * ((i / 1500) % 2 == 0 ? 0.8f : 0.02f) * (i % 5 == 0 ? 1.0f : 0.7f);
    auto left = input, right = input;
    for (size_t start = 0; start < input.size(); start += 64)
        compressor.processStereo (left.data() + start, right.data() + start, 64);

    juce::dsp::BallisticsFilter<float> ballistics;
    ballistics.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);
    ballistics.prepare ({ rate, 64, 1 });
    // Read after prepare, because the window depends on the sample rate: 144 samples at 48 kHz.
    // The ring starts as zeros, which stands for silence before the first sample.
    const auto window = compressor.getRmsWindow();
    std::vector<float> ring ((size_t) window);
    float gain = 1.0f, sum = 0.0f, previous = 0.0f, amount = 0.0f, worst = 0.0f;
    for (size_t i = 0, index = 0; i < input.size(); ++i)
    {
        const auto u = std::abs (input[i]);
        // The gain here is still the one computed for the previous sample, which is what makes the
        // feedback half causal. Updating gain before this line would change the model.
        const auto d = std::abs (u * gain * feedback + u * (1.0f - feedback));
        // The square leaving the window is subtracted before its slot is overwritten on the next
        // line; swapping the two would subtract the new square instead of the old one.
        sum = sum - ring[index] + d * d;
        ring[index] = d * d;
        // Once per trip round the ring the sum is rebuilt from the stored squares, so the rounding
        // errors of the running additions and subtractions last no longer than one window.
        if (++index == ring.size())
            sum = std::accumulate (ring.begin(), ring.end(), 0.0f), index = 0;
        const auto v = std::sqrt (std::max (sum, 0.0f) / (float) window) * blend + d * (1.0f - blend);
        // The amount climbs to 1 after one second above the threshold and falls at half that
        // speed. One 1500-sample burst can add at most 1500 / 48000 = 0.03125, which stretches a
        // 50 ms release to 50 x (1 + 0.125) = 56.25 ms.
        amount = v > std::pow (10.0f, threshold / 20.0f) ? std::min (amount + (float) (1.0 / rate), 1.0f) : std::max (amount - (float) (0.5 / rate), 0.0f);
        // A rise of more than 0.01 since the previous sample shortens the attack from 10 ms to 3
        // ms. The test needs the old value of previous, so previous is updated only afterwards.
        ballistics.setAttackTime (v - previous > 0.01f ? attack * 0.3f : attack);
        ballistics.setReleaseTime (release * (1.0f + 4.0f * amount));
        previous = v;
        // The small offset keeps log10 away from zero when the envelope is silent.
        const auto envelope = ballistics.processSample (0, v) + 0.00001f;
        const auto reduction = Compressor::gainReductionFor (20.0f * std::log10 (envelope), knee, threshold, ratio);
        gain = std::pow (10.0f, -reduction / 20.0f);
        // With a parallel mix of 1 and no make-up the output is just gain times input, so the
        // largest difference over the run measures the whole detector and gain path.
        worst = std::max (worst, std::abs (left[i] - gain * input[i]));
    }
    EXPECT_LT (worst, 1.0e-4f);
    EXPECT_EQ (left, right);
}

TEST_F (CompressorTest, AnAbsurdBurstLeavesNoTraceInTheRmsDetector)
{
    // RMS detection: a running sum that kept the burst's rounding residue (or a NaN) would hold
    // the reduction away from the static curve long after the burst.
    bindForStaticCurve();
    // Set after bindForStaticCurve, which would otherwise put the detector back to pure peak.
    params.set ("compPeakRms", 1.0f);
    compressor.prepare (48000.0, 64);

    // Feeds 200 ms of constant 0.5 and returns the last output sample. It reuses the fixture's
    // compressor without preparing it again, so whatever the burst left behind is still there on
    // the second call.
    const auto settle = [&]
    {
        std::vector<float> left (9600, 0.5f), right (9600, 0.5f);
        for (int start = 0; start < 9600; start += 64)
            compressor.processStereo (left.data() + start, right.data() + start, 64);
        return left.back();
    };
    const auto before = settle();
    ASSERT_NEAR (compressor.gainReductionDb.load(), 10.4847f, 0.02f);

    // The square of 1e30 is beyond the range of a float and becomes infinity; subtracting that
    // from a running sum later would give NaN. The NaN and the infinity among the samples test the
    // input guard as well.
    std::vector<float> burst (64, 1.0e30f), other (64, 0.5f);
    burst[3] = std::numeric_limits<float>::quiet_NaN();
    burst[9] = -std::numeric_limits<float>::infinity();
    compressor.processStereo (burst.data(), other.data(), 64);
    EXPECT_EQ (burst[3], 0.0f);

    EXPECT_NEAR (settle(), before, 1.0e-4f);
    EXPECT_NEAR (compressor.gainReductionDb.load(), 10.4847f, 0.02f);
}

TEST_F (CompressorTest, RmsDetectorDoesNotDriftOverALongProgramme)
{
    // A minute of loud and quiet passages, then quiet noise: once the window holds only the quiet
    // noise, the detector must read what a fresh compressor reads.
    bindForStaticCurve();
    params.set ("compPeakRms", 1.0f);
    // A threshold this low keeps even the 0.003 noise above it. Otherwise both compressors would
    // read zero reduction and the comparison would prove nothing.
    params.set ("compThreshold", -60.0f);
    Compressor fresh;
    fresh.attach (&params.tree, "comp");
    compressor.prepare (48000.0, 480);
    fresh.prepare (48000.0, 480);

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> left (480), right (480);
    const auto fill = [&] (float level)
    {
        for (size_t i = 0; i < 480; ++i)
        {
            left[i] = level * noise (rng);
            right[i] = level * noise (rng);
        }
    };
    // 6000 blocks of 480 samples are 60 seconds, switching level every 37 blocks. Block 5999 lies
    // in stretch 162, an even one, so the programme ends loud, directly before the quiet noise.
    for (int block = 0; block < 6000; ++block)
    {
        fill ((block / 37) % 2 == 0 ? 2.0f : 0.003f);
        compressor.processStereo (left.data(), right.data(), 480);
    }

    // Twenty blocks are 9600 samples, many times the 144-sample window, so every loud square has
    // left it. Both compressors receive the same noise, copied before the in-place processing
    // alters it.
    for (int block = 0; block < 20; ++block)
    {
        fill (0.003f);
        auto freshLeft = left, freshRight = right;
        compressor.processStereo (left.data(), right.data(), 480);
        fresh.processStereo (freshLeft.data(), freshRight.data(), 480);
    }
    ASSERT_GT (fresh.gainReductionDb.load(), 2.0f);
    EXPECT_NEAR (compressor.gainReductionDb.load(), fresh.gainReductionDb.load(), 0.01f);
}

TEST_F (CompressorTest, PublishesTheLastSampleLevelsEvenWithMeteringOff)
{
    bindForStaticCurve();
    compressor.prepare (48000.0, 64);
    ASSERT_FALSE (compressor.meteringEnabled.load());

    std::vector<float> left (64, 0.1f), right (64, 0.2f);
    // Only the last sample of each side is raised. The published input level is the larger
    // magnitude of the two, so 0.5 wins over the 0.25 of the negative right sample.
    left.back() = 0.5f;
    right.back() = -0.25f;
    compressor.processStereo (left.data(), right.data(), 64);

    EXPECT_FLOAT_EQ (compressor.inputPeak.load(), 0.5f);
    // The buffers now hold the output, so the expectation is built from the processed last
    // samples.
    EXPECT_FLOAT_EQ (compressor.outputPeak.load(), std::max (std::abs (left.back()), std::abs (right.back())));
    EXPECT_GT (compressor.gainReductionDb.load(), 0.0f);
}

// Stereo blocks run the detector over chunks of samples between passes four samples wide: how a
// programme is cut into blocks must change no output bit and no published level, whatever the
// block's length (tails of every length included) and with non-finite input samples. The levels
// published at the end are the last sample's.
TEST (CompressorBlocks, StereoOutputIsTheSameForEveryBlockLength)
{
    zu::test::TestParameters params;
    for (auto [id, value] : { std::pair { "compThreshold", -24.0f }, { "compKnee", 6.0f }, { "compFeedforwardBackward", 0.5f }, { "compPeakRms", 0.5f }, { "compParallelMix", 0.7f }, { "compEnabled", 1.0f } })
        params.set (id, value);

    std::vector<float> left (6000), right (6000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = (float) std::sin (0.031 * (double) i) * ((i / 700) % 2 == 0 ? 0.9f : 0.03f);
        right[i] = 0.5f * (float) std::sin (0.017 * (double) i);
    }
    left[1234] = std::numeric_limits<float>::quiet_NaN();
    right[2345] = std::numeric_limits<float>::infinity();

    struct Run
    {
        std::vector<float> left, right, meters;
    };
    // Each run starts from a new compressor and fresh copies of the input, so the block length is
    // the only thing that differs. The last call is shortened to what remains: blocks of 64 leave
    // a tail of 48 samples, blocks of 65 a tail of 20.
    auto run = [&] (int block)
    {
        Compressor compressor;
        compressor.attach (&params.tree, "comp");
        compressor.prepare (48000.0, 512);
        Run r { left, right, {} };
        for (size_t start = 0; start < left.size(); start += (size_t) block)
            compressor.processStereo (r.left.data() + start, r.right.data() + start, std::min (block, (int) (left.size() - start)));
        r.meters = { compressor.gainReductionDb.load(), compressor.inputPeak.load(), compressor.outputPeak.load() };
        return r;
    };

    // One sample per call leaves no group of four to work on, so this run is the reference.
    // Comparing vectors with == also fails if a NaN survives, since NaN is never equal to itself.
    const auto reference = run (1);
    EXPECT_LT (*std::min_element (reference.left.begin(), reference.left.end()), -0.1f) << "the signal passed";
    for (int block : { 3, 64, 65, 100, 512 })
    {
        const auto r = run (block);
        EXPECT_EQ (r.left, reference.left) << block;
        EXPECT_EQ (r.right, reference.right) << block;
        EXPECT_EQ (r.meters, reference.meters) << block;
    }
}

TEST (CompressorRmsWindow, IsThreeMillisecondsUpTo512Samples)
{
    struct Case
    {
        double rate;
        int window;
    };
    // Three milliseconds are cut to whole samples: 22050 x 0.003 = 66.15 gives 66. At 176.4 kHz
    // the product is 529.2, so the limit of 512 applies.
    for (const auto& c : { Case { 22050.0, 66 }, Case { 44100.0, 132 }, Case { 48000.0, 144 }, Case { 96000.0, 288 }, Case { 176400.0, 512 }, Case { 192000.0, 512 } })
    {
        Compressor compressor;
        EXPECT_EQ (compressor.getRmsWindow(), 64) << "before prepare";
        compressor.prepare (c.rate, 512);
        EXPECT_EQ (compressor.getRmsWindow(), c.window) << c.rate;
    }
}

TEST_F (CompressorTest, SwitchingOffIsInstantInMonoButFadesInStereo)
{
    bindForStaticCurve();
    Compressor stereo;
    stereo.attach (&params.tree, "comp");
    compressor.prepare (48000.0, 64);
    stereo.prepare (48000.0, 64);

    std::vector<float> mono (64), left (64), right (64);
    // The buffers are refilled for every block because processing overwrites them; without this
    // the compressor would be fed its own output.
    for (int block = 0; block < 100; ++block)
    {
        std::fill (mono.begin(), mono.end(), 0.5f);
        std::fill (left.begin(), left.end(), 0.5f);
        std::fill (right.begin(), right.end(), 0.5f);
        compressor.processMono (mono.data(), 64);
        stereo.processStereo (left.data(), right.data(), 64);
    }
    ASSERT_LT (mono.back(), 0.2f);

    params.set ("compEnabled", 0.0f);
    const auto input = testSignal (64, 0.5f);
    mono = input;
    left = input;
    right = input;
    compressor.processMono (mono.data(), 64);
    stereo.processStereo (left.data(), right.data(), 64);

    // Dry blended with dry: the input up to the rounding of the ramp's mix.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_FLOAT_EQ (mono[i], input[i]) << "mono is dry from the first sample of the switch-off, at " << i;
    // Sample 1 is used because sample 0 of the test signal is zero and would match under any gain.
    EXPECT_NE (left[1], input[1]) << "stereo still blends the compressed signal during the ramp";
}

TEST_F (CompressorTest, PassesTheStandardAudioChecks)
{
    for (auto [suffix, value] : { std::pair { "comp2Enabled", 1.0f }, { "comp2AutoMakeup", 1.0f }, { "comp2ProgramRelease", 1.0f }, { "comp2AutoAttack", 1.0f }, { "comp2Threshold", -30.0f }, { "comp2FeedforwardBackward", 0.7f } })
        params.set (suffix, value);
    // The "comp" family is only switched on and keeps its other defaults, so the checks cover a
    // plain setup next to the heavily automated "comp2" one.
    params.set ("compEnabled", 1.0f);

    for (const char* prefix : { "comp", "comp2" })
    {
        SCOPED_TRACE (prefix);
        // The checks receive a factory rather than an effect, so each call builds a compressor
        // with no history, attached to the tree that outlives it.
        zu::test::runStandardAudioChecks ([&]
                                          {
            auto effect = std::make_shared<Compressor>();
            effect->attach (&params.tree, prefix);
            return zu::test::contractOf (effect); });
    }
}

TEST_F (CompressorTest, ProcessingAndAutomationAllocateNothing)
{
    params.set ("compProgramRelease", 1.0f);
    params.set ("compAutoAttack", 1.0f);
    bindForStaticCurve();
    compressor.prepare (48000.0, 512);
    auto left = testSignal (512, 0.9f), right = testSignal (512, 0.7f), mono = testSignal (512, 0.9f);

    // The identifier and the buffers are built before the counter starts, since creating them
    // allocates memory and would be counted.
    const juce::String thresholdID ("compThreshold");

    zu::test::AllocationCounter counter;
    for (int i = 0; i < 10; ++i)
    {
        // Called directly with the ready-made identifier, so that only the compressor's own
        // handling of the change is counted and not the work of the parameter tree.
        compressor.parameterChanged (thresholdID, -30.0f - (float) i);
        compressor.processStereo (left.data(), right.data(), 512);
        compressor.processMono (mono.data(), 512);
    }
    EXPECT_EQ (counter.count(), 0u);
}
