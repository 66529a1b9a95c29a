/*
 * Checks zu::dsp::Limiter: its look-ahead delay, gain curve, coefficients, bypass, handling of
 * non-finite samples, meters and memory use. LimiterTest attaches a limiter to a parameter tree, a
 * test then sets parameters and calls prepare, and signals are processed in place. Because the
 * output is delayed, a sample that enters at index i is looked for at i + 72 at 48 kHz. Gain and
 * delay line carry over between blocks, so long signals can be fed in pieces.
 */
#include <gtest/gtest.h>

#include "dsp/Limiter.h"
#include "support/AllocationCounter.h"
#include "support/AudioChecks.h"
#include "support/TestParameters.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using zu::dsp::Limiter;

namespace
{
// GoogleTest builds a new fixture for each test, so parameters and limiter state do not leak
// between tests. SetUp only attaches; a test that runs this limiter has to call prepare itself.
struct LimiterTest : ::testing::Test
{
    zu::test::TestParameters params;
    Limiter limiter;

    void SetUp() override { limiter.attach (&params.tree); }

    // Runs mono blocks of `block` samples over the whole signal, in place.
    void runMono (std::vector<float>& signal, int block)
    {
        // The last block may be shorter than the others. `block` has to be positive, or the loop
        // would not advance.
        for (int start = 0; start < (int) signal.size(); start += block)
            limiter.processMono (signal.data() + start, std::min (block, (int) signal.size() - start));
    }
};

std::vector<float> quietNoise (size_t length, float amplitude)
{
    // The seed is fixed, so equal arguments give the same samples again. The level is up to the
    // caller: some tests pass 2.0 to get above the threshold.
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> noise (-amplitude, amplitude);
    std::vector<float> s (length);
    for (auto& x : s)
        x = noise (rng);
    return s;
}
} // namespace

TEST_F (LimiterTest, BelowThresholdTheOutputIsTheInputDelayedByOneAndAHalfMilliseconds)
{
    struct Case
    {
        double rate;
        int delay;
    };
    // The delay is 1.5 ms in whole samples: 22050 x 0.0015 = 33.075 gives 33, and 44100 gives 66
    // from 66.15.
    for (const auto& c : { Case { 22050.0, 33 }, Case { 44100.0, 66 }, Case { 48000.0, 72 }, Case { 96000.0, 144 }, Case { 192000.0, 288 } })
    {
        SCOPED_TRACE (c.rate);
        // The same limiter serves each rate, so prepare also has to empty the delay line: the
        // outputs before c.delay must be 0, not the end of the previous signal. At the two highest
        // rates the delay is longer than a block of 100 and spans several calls.
        limiter.prepare (c.rate, 100);
        EXPECT_EQ (limiter.getLookAheadSamples(), c.delay);

        const auto input = quietNoise (2000, 0.5f);
        auto left = input, right = input;
        for (int start = 0; start < 2000; start += 100)
            limiter.processStereo (left.data() + start, right.data() + start, 100);

        for (size_t i = 0; i < input.size(); ++i)
        {
            const auto expected = i < (size_t) c.delay ? 0.0f : input[i - (size_t) c.delay];
            ASSERT_EQ (left[i], expected) << i;
            ASSERT_EQ (right[i], expected) << i;
        }
    }
}

TEST_F (LimiterTest, AStepLeavesAlreadyReducedAndSettlesOnTheThreshold)
{
    params.set ("limiterThreshold", -1.0f);
    params.set ("limiterAttack", 0.5f);
    limiter.prepare (48000.0, 64);

    const auto threshold = std::pow (10.0f, -1.0f / 20.0f);
    // One-pole coefficient for 0.5 ms, which is 24 samples at 48 kHz: exp (-1 / 24) = 0.959.
    const auto attack = std::exp (-1.0f / (0.5f * 48.0f));
    std::vector<float> signal (4800, 1.0f);
    runMono (signal, 64);

    for (size_t i = 0; i < 72; ++i)
        ASSERT_EQ (signal[i], 0.0f) << "look-ahead delay " << i;

    // The gain has run 73 attack steps towards the threshold when the step's first sample leaves.
    for (size_t k : { 0u, 10u, 100u, 1000u })
        EXPECT_NEAR (signal[72 + k], threshold + (1.0f - threshold) * std::pow (attack, (float) (73 + k)), 1.0e-5f) << k;
    // With a threshold of 0.8913, the first sample leaves at 0.8913 + 0.1087 x 0.959^73 = 0.8964.
    // Without look-ahead it would have come out close to 1.
    EXPECT_LT (signal[72], 0.9f);
    EXPECT_NEAR (signal.back(), threshold, 1.0e-5f);
}

TEST_F (LimiterTest, GainRecoversAtTheReleaseSpeedAfterALoudPassage)
{
    params.set ("limiterThreshold", -6.0f);
    params.set ("limiterRelease", 50.0f);
    limiter.prepare (48000.0, 480);

    std::vector<float> loud (4800, 1.0f);
    runMono (loud, 480);
    const auto reduced = limiter.getGain();
    ASSERT_NEAR (reduced, std::pow (10.0f, -6.0f / 20.0f), 1.0e-3f);

    std::vector<float> quiet (480, 0.0f);
    float previous = reduced;
    for (int block = 0; block < 100; ++block)
    {
        // Processing is in place, so the buffer comes back holding the delayed end of the loud
        // passage. Without the refill that would be fed in again as input.
        std::fill (quiet.begin(), quiet.end(), 0.0f);
        runMono (quiet, 480);
        // The gain may only rise during silence; a dip would mean that the release is not smooth.
        EXPECT_GE (limiter.getGain(), previous);
        previous = limiter.getGain();
    }
    // The 100 blocks of 480 samples are one second, or 20 release times, so the remaining
    // reduction is far below the tolerance.
    EXPECT_GT (previous, 0.999f) << "one second after a 50 ms release the gain is back at 1";
}

TEST (LimiterCoefficients, AttackAndReleaseHaveFloorsWhateverTheirValues)
{
    Limiter limiter;
    limiter.prepare (48000.0, 64);
    limiter.attack.baseValue = 0.001f;
    // NaN has to end at the floor too, as it would otherwise spread from the coefficient into the
    // gain.
    limiter.release.baseValue = std::numeric_limits<float>::quiet_NaN();
    limiter.updateCoefficients();

    // The 0.001 ms asked for is raised to 0.01 ms, 0.48 samples at 48 kHz, which gives exp (-1 /
    // 0.48) = 0.1245. The release floor is 0.1 ms, or 4.8 samples.
    EXPECT_FLOAT_EQ (limiter.getAttackCoefficient(), std::exp (-1.0f / (0.01f * 48.0f)));
    EXPECT_FLOAT_EQ (limiter.getReleaseCoefficient(), std::exp (-1.0f / (0.1f * 48.0f)));

    limiter.attack.baseValue = 2.0f;
    limiter.release.baseValue = 200.0f;
    limiter.updateCoefficients();
    // Both times are above their floors and are used as given: 2 ms is 96 samples, so the attack
    // coefficient is exp (-1 / 96).
    EXPECT_FLOAT_EQ (limiter.getAttackCoefficient(), std::exp (-1.0f / (2.0f * 48.0f)));
    EXPECT_FLOAT_EQ (limiter.getReleaseCoefficient(), std::exp (-1.0f / (200.0f * 48.0f)));

    // The same times at another rate are other coefficients.
    limiter.prepare (96000.0, 64);
    EXPECT_FLOAT_EQ (limiter.getAttackCoefficient(), std::exp (-1.0f / (2.0f * 96.0f)));
    EXPECT_FLOAT_EQ (limiter.getReleaseCoefficient(), std::exp (-1.0f / (200.0f * 96.0f)));
}

TEST_F (LimiterTest, WhenOffTheBlockIsUntouchedAndTheDelayLineHolds)
{
    limiter.prepare (48000.0, 128);
    std::vector<float> first (128, 0.25f);
    runMono (first, 128); // the delay line now holds 0.25s

    params.set ("limiterEnabled", 0.0f);
    // Two blocks give the switch-off ramp time to finish, so the comparison below sees the bypass
    // alone.
    std::vector<float> ramp (256, 0.5f);
    runMono (ramp, 128); // the switch-off ramp, then bypassed from the next block

    const auto input = quietNoise (512, 2.0f); // above the threshold: the limiter would act
    auto block = input;
    runMono (block, 128);
    // Exact equality rules out delay as well as gain: a bypass that still went through the delay
    // line would come out 72 samples late.
    EXPECT_EQ (block, input);
}

TEST_F (LimiterTest, ANonFiniteSampleLeavesAZeroAtItsDelayedPositionOnly)
{
    limiter.prepare (48000.0, 64);
    std::vector<float> signal (512, 0.5f);
    signal[10] = std::numeric_limits<float>::quiet_NaN();
    signal[20] = std::numeric_limits<float>::infinity();
    signal[30] = -std::numeric_limits<float>::infinity();
    runMono (signal, 64);

    for (size_t i = 72; i < signal.size(); ++i)
    {
        // The bad samples entered at 10, 20 and 30 and leave 72 samples later. Their neighbours
        // must keep exactly 0.5, so no gain change may come from them.
        const bool replaced = i == 82 || i == 92 || i == 102;
        ASSERT_EQ (signal[i], replaced ? 0.0f : 0.5f) << i;
    }
    // The envelope follows the finite level, which shows that the infinities did not reach the
    // detector.
    EXPECT_FLOAT_EQ (limiter.getEnvelope(), 0.5f);
    EXPECT_EQ (limiter.getGain(), 1.0f);
}

TEST_F (LimiterTest, MetersTheBlockPeaksBeforeAndAfter)
{
    params.set ("limiterThreshold", -6.0f);
    limiter.prepare (48000.0, 256);
    ASSERT_TRUE (limiter.meteringEnabled.load());

    std::vector<float> left (256, 0.1f), right (256, 0.1f);
    // The peak is negative and on one channel only, so the meter has to take absolute values over
    // both. It leaves at index 5 + 72 = 77, within the same block, so the output peak covers it as
    // well.
    right[5] = -0.9f;
    limiter.processStereo (left.data(), right.data(), 256);
    EXPECT_FLOAT_EQ (limiter.inputPeak.load(), 0.9f);

    float largest = 0.0f;
    for (size_t i = 0; i < 256; ++i)
        largest = std::max ({ largest, std::abs (left[i]), std::abs (right[i]) });
    EXPECT_FLOAT_EQ (limiter.outputPeak.load(), largest);
}

TEST_F (LimiterTest, PassesTheStandardAudioChecks)
{
    params.set ("limiterThreshold", -12.0f);
    params.set ("limiterMakeup", 6.0f);
    zu::test::runStandardAudioChecks ([&]
                                      {
        auto effect = std::make_shared<Limiter>();
        effect->attach (&params.tree);
        return zu::test::contractOf (effect); });
}

TEST_F (LimiterTest, ProcessingAllocatesNothing)
{
    limiter.prepare (48000.0, 512);
    auto left = quietNoise (512, 2.0f), right = quietNoise (512, 1.0f), mono = quietNoise (512, 2.0f);

    // Built before counting starts, because creating a juce::String from text allocates.
    const juce::String thresholdID ("limiterThreshold");

    zu::test::AllocationCounter counter;
    for (int i = 0; i < 10; ++i)
    {
        // Calling the listener directly keeps the work of the parameter tree out of the count. The
        // threshold changes on each pass, from -3 down to -12 dB, so handling a change is covered
        // too.
        limiter.parameterChanged (thresholdID, -3.0f - (float) i);
        limiter.processStereo (left.data(), right.data(), 512);
        limiter.processMono (mono.data(), 512);
    }
    EXPECT_EQ (counter.count(), 0u);
}
