/*
 * Runs a whole processor through ProcessorDriver and compares its output, meters and scope with
 * values worked out by hand, then checks for allocations and runs the shared audio checks. A test
 * signal is a function of channel and absolute sample index, and that index runs on from one call
 * to the next, so the expected output can be computed from the same formula. Gain, pan and delay
 * move gradually after a change: tests of the settled value call prepare again after set, while
 * tests of the transition leave that call out.
 */
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/AudioChecks.h"
#include "support/ProcessorDriver.h"

using zu::test::ProcessorDriver;

namespace
{
// The phase comes from the absolute index in double precision, so the tone continues without a
// jump from block to block.
float sine (double frequency, double rate, int64_t i, float amplitude = 0.5f)
{
    return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) i / rate);
}
} // namespace

TEST (BlockProcessing, HardClipsAtPlusSixAndScrubsNonFiniteSamples)
{
    ProcessorDriver d (2, 48000.0, 8);
    // At 1x the amplifier's bypass carries no oversampling latency, so samples line up.
    d.processor.setOversamplingFactor (0);
    const float input[] = { 3.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.5f, -1.0f, 0.0f, 2.0f };
    const auto& out = d.process (8, [&] (int, int64_t i)
                                 { return input[i]; });
    // The limit is 10^(6/20) = 1.9952623, so 2.0 is just clipped and 1.5 passes unchanged.
    // Infinity becomes 0 rather than the limit, which shows that non-finite samples are replaced
    // and not merely clamped.
    const float expected[] = { 1.9952623f, -1.9952623f, 0.0f, 0.0f, 1.5f, -1.0f, 0.0f, 1.9952623f };
    for (int i = 0; i < 8; ++i)
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_FLOAT_EQ (out.getSample (ch, i), expected[i]) << "sample " << i;
    EXPECT_LE (d.processor.outputLevel.load(), 1.0f) << "the meter is limited although the clip is not";
}

TEST (BlockProcessing, PanLawIsLinearAndOneSided)
{
    struct Case
    {
        float pan, left, right;
    };
    // Pan only turns down the side it moves away from: 0.5 gives left 1 - 0.5 = 0.5 and right 1,
    // and -0.25 gives right 0.75 and left 1. The centre leaves both sides at full level.
    for (const auto& c : { Case { 0.0f, 1.0f, 1.0f }, Case { 1.0f, 0.0f, 1.0f }, Case { 0.5f, 0.5f, 1.0f }, Case { -1.0f, 1.0f, 0.0f }, Case { -0.25f, 1.0f, 0.75f } })
    {
        ProcessorDriver d (2, 48000.0, 512);
        d.set ("outputPan", c.pan);
        d.prepare (2, 48000.0, 512); // snaps the smoother to the new pan
        const auto& out = d.process (512, [] (int, int64_t)
                                     { return 0.5f; });
        EXPECT_NEAR (out.getSample (0, 100), 0.5f * c.left, 1.0e-6f) << c.pan;
        EXPECT_NEAR (out.getSample (1, 100), 0.5f * c.right, 1.0e-6f) << c.pan;
    }
}

TEST (BlockProcessing, OutputGainGlidesOverTwentyMillisecondsAtEveryBlockSize)
{
    // The 881-step ramp ends inside a block at 64, 100 and 512, so it has to carry its state
    // across calls and stop mid-block at the same sample for each size.
    for (int block : { 1, 64, 100, 512 })
    {
        SCOPED_TRACE (block);
        ProcessorDriver d (2, 44100.0, block);
        d.processor.setOversamplingFactor (0);
        d.set ("outputGain", -6.0f);
        const auto out = d.run (2000, block, 0, [] (int, int64_t)
                                { return 1.0f; });
        const float target = std::pow (10.0f, -6.0f / 20.0f);
        // As a double, 0.02f is slightly less than 0.02, so the product falls just short of 882
        // and floors to 881. The target is about 0.5012, which makes a step about -0.000566.
        // Sample 0 already holds one step, so sample n holds n + 1 and sample 880 is the first at
        // the target.
        const float step = (target - 1.0f) / 881.0f; // floor (44100 * 0.02f) steps
        EXPECT_NEAR (out[0], 1.0f + step, 1.0e-5f);
        EXPECT_NEAR (out[439], 1.0f + 440.0f * step, 1.0e-4f);
        EXPECT_NEAR (out[879], 1.0f + 880.0f * step, 1.0e-4f);
        EXPECT_FLOAT_EQ (out[880], target);
        EXPECT_FLOAT_EQ (out[1999], target);
    }
}

TEST (BlockProcessing, RightDelayCrossfadesOverSixtyFourSamplesThenLags)
{
    ProcessorDriver d (2, 48000.0, 256);
    d.processor.setOversamplingFactor (0);
    auto ramp = [] (int, int64_t i)
    { return (float) (i % 1000) * 0.001f; };
    // Fills the delay's history while the delay is still at its default and moves the position to
    // 256. The change below therefore starts its crossfade at sample 256 with real signal behind
    // it.
    d.run (256, 256, 1, ramp);
    d.set ("delayRightSamples", 10.0f);
    const auto right = d.run (512, 256, 1, ramp);

    for (int k = 0; k < 64; ++k)
    {
        const auto i = 256 + k;
        // The angle reduces to k / 64 of a quarter turn, so the squares of the two weights add up
        // to 1. At k = 0 only the undelayed signal is heard. At k = 32 both weights are 0.7071,
        // and samples 0.288 and 0.278 give about 0.400, more than either alone.
        const double a = (64 - (64 - k)) / 64.0 * juce::MathConstants<double>::halfPi;
        const float now = (float) (i % 1000) * 0.001f, delayed = (float) ((i - 10) % 1000) * 0.001f;
        EXPECT_NEAR (right[(size_t) k], (float) (std::sin (a) * delayed + std::cos (a) * now), 1.0e-5f) << k;
    }
    for (int k = 64; k < 512; ++k)
        ASSERT_NEAR (right[(size_t) k], (float) ((256 + k - 10) % 1000) * 0.001f, 1.0e-6f) << k;
}

TEST (BlockProcessing, LongestRightDelayAndInversionApplyToTheRightChannelOnly)
{
    ProcessorDriver d (2, 48000.0, 512);
    d.processor.setOversamplingFactor (0);
    d.set ("delayRightSamples", 999.0f);
    d.set ("invertRight", 1.0f);
    d.prepare (2, 48000.0, 512); // start at the full delay without a crossfade
    auto signal = [] (int, int64_t i)
    { return i == 0 ? 1.0f : 0.0f; };
    // The impulse enters in the first block and leaves at sample 999, in the second block of 512,
    // so the delay line must survive the block boundary.
    const auto right = d.run (2048, 512, 1, signal);
    d.position = 0;
    ProcessorDriver plain (2, 48000.0, 512);
    plain.processor.setOversamplingFactor (0);
    const auto left = plain.run (2048, 512, 0, signal);
    EXPECT_FLOAT_EQ (left[0], 1.0f);
    EXPECT_FLOAT_EQ (right[999], -1.0f);
    // Inverting a zero yields -0.0, which still compares equal to 0.0, so exact comparison works
    // for the silent samples too.
    for (size_t i = 0; i < right.size(); ++i)
        ASSERT_EQ (right[i], i == 999 ? -1.0f : 0.0f) << i;
}

TEST (BlockProcessing, MonoAppliesGainButNoPanDelayOrInversion)
{
    ProcessorDriver d (1, 48000.0, 512);
    d.processor.setOversamplingFactor (0);
    d.set ("outputPan", 1.0f);
    d.set ("delayRightSamples", 50.0f);
    d.set ("invertRight", 1.0f);
    d.set ("outputGain", -6.0f);
    d.prepare (1, 48000.0, 512);
    // Sample 0 is enough here because prepare has already settled the gain. A pan of 1 would
    // silence this channel as it does a left one, and inversion would turn the expected 0.2506
    // negative.
    const auto& out = d.process (512, [] (int, int64_t)
                                 { return 0.5f; });
    EXPECT_NEAR (out.getSample (0, 0), 0.5f * std::pow (10.0f, -6.0f / 20.0f), 1.0e-6f);
    float left[4], right[4];
    d.processor.readScopeSamples (left, right, 4);
    // With one channel the scope still fills both sides, and they must match.
    EXPECT_FLOAT_EQ (left[3], right[3]);
}

TEST (BlockProcessing, LearningSetsTheInputGainSoThePeakLandsAtMinusThree)
{
    struct Case
    {
        float amplitude, before, expectedGain;
    };
    // A peak of 0.5 needs 6.02 dB to reach full scale, less 3, so 3.02 dB. A peak of 0.0001 would
    // need 77 dB and is held at 48.
    const Case cases[] = {
        { 0.5f, 0.0f, 20.0f * std::log10 (1.0f / 0.5f) - 3.0f },
        { 0.0001f, 0.0f, 48.0f },
        { 0.0f, 7.0f, 7.0f }, // silence leaves the gain alone
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amplitude);
        ProcessorDriver d (2, 48000.0, 512);
        d.set ("inputGain", c.before);
        d.processor.startInputCalibration();
        float loudest = 0.0f;
        while (! d.processor.inputCalibration.done.load())
        {
            // At 48 kHz this tone repeats every 1200 samples and hits its crest exactly at sample
            // 900 (8.25 cycles), so the highest sample equals the amplitude and the expected gain
            // needs no correction.
            const auto& out = d.process (512, [&] (int, int64_t i)
                                         { return sine (440.0, 48000.0, i, c.amplitude); });
            loudest = std::max (loudest, out.getMagnitude (0, 512));
        }
        // 144000 / 512 is 281.25, so learning ends with block 282, and 282 * 512 = 144384.
        EXPECT_EQ (d.position, 144384) << "3 s at 48 kHz, rounded up to whole blocks";
        EXPECT_EQ (loudest, 0.0f) << "the output is muted while learning";
        EXPECT_NEAR (d.processor.getInputCalibrationProgress(), 1.0f, 1.0e-6f);

        d.processor.applyInputCalibration();
        EXPECT_NEAR (d.processor.parameters.getRawParameterValue ("inputGain")->load(), c.expectedGain, 0.011f);
        EXPECT_FALSE (d.processor.inputCalibration.active.load());
    }
}

TEST (BlockProcessing, TunerMutesTheOutputButTheMetersSeeTheSignal)
{
    ProcessorDriver d (2, 48000.0, 512);
    d.processor.tunerActive = true;
    const auto& out = d.process (512, [] (int, int64_t)
                                 { return 0.5f; });
    EXPECT_EQ (out.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, 0, 512), 0.0f);
    // Output meter and scope both still read 0.5, so they must be fed before the tuner's mute is
    // applied.
    EXPECT_NEAR (d.processor.outputLevel.load(), 0.5f, 1.0e-6f);
    float left[1], right[1];
    d.processor.readScopeSamples (left, right, 1);
    EXPECT_FLOAT_EQ (left[0], 0.5f);
}

TEST (BlockProcessing, MetersFollowTheirBallistics)
{
    ProcessorDriver d (2, 48000.0, 64);
    d.set ("inputGain", 6.0f);
    d.process (64, [] (int, int64_t)
               { return 0.25f; });
    EXPECT_FLOAT_EQ (d.processor.inputLevel.load(), 0.25f);
    EXPECT_NEAR (d.processor.gainedInputLevel.load(), 0.25f * std::pow (10.0f, 0.3f), 1.0e-5f);
    d.process (64, [] (int, int64_t)
               { return 0.0f; });
    // A rise is taken over within one block, while a fall keeps 95 percent of the last level for
    // each silent block: 0.25 becomes 0.2375.
    EXPECT_FLOAT_EQ (d.processor.inputLevel.load(), 0.95f * 0.25f);
    const auto out = d.processor.outputLevel.load();
    d.process (64, [] (int, int64_t)
               { return 0.0f; });
    EXPECT_FLOAT_EQ (d.processor.outputLevel.load(), out * 0.95f);
}

TEST (BlockProcessing, HostBlocksLongerThanPreparedAreProcessedInSlices)
{
    ProcessorDriver d (2, 48000.0, 64);
    d.processor.setOversamplingFactor (0);
    d.set ("outputGain", -6.0f);
    d.prepare (2, 48000.0, 64);
    // 1000 samples are 15 slices of 64 and a rest of 40. The left ramp repeats every 100 samples,
    // out of step with the slices, so a skipped or repeated slice would shift it, and the
    // different right level would reveal swapped channels.
    const auto& out = d.process (1000, [] (int ch, int64_t i)
                                 { return ch == 0 ? 0.001f * (float) (i % 100) : 0.25f; });
    const float g = std::pow (10.0f, -6.0f / 20.0f);
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_NEAR (out.getSample (0, i), 0.001f * (float) (i % 100) * g, 1.0e-6f) << i;
        ASSERT_NEAR (out.getSample (1, i), 0.25f * g, 1.0e-6f) << i;
    }
}

TEST (BlockProcessing, ProcessingAllocatesNothingAcrossRatesAndBlocks)
{
    for (double rate : { 44100.0, 96000.0 })
        for (int block : { 1, 64, 512, 4096 })
            for (int channels : { 1, 2 })
            {
                ProcessorDriver d (channels, rate, block);
                d.processor.tunerActive = true;
                // Both EQ slots on, graphic and parametric, with their spectrum analysers running.
                d.set ("eq1Enabled", 1.0f);
                d.set ("eq1FFTMode", 3.0f);
                d.set ("eq2Enabled", 1.0f);
                d.set ("eq2Mode", 1.0f);
                d.set ("eq2FFTMode", 3.0f);
                // One block runs before the counter exists, so setup done by the first call after
                // these changes is not counted. The test's own buffer is also built before it, as
                // its allocation would count.
                d.process (block, zu::test::constant);
                juce::AudioBuffer<float> buffer (channels, block);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (ch, i, sine (440.0, rate, i));
                zu::test::AllocationCounter counter;
                for (int i = 0; i < 12; ++i)
                    d.processor.processBlock (buffer, d.midi);
                EXPECT_EQ (counter.count(), 0u) << rate << " Hz, block " << block << ", " << channels << " ch";
            }
}

TEST (BlockProcessing, WholeProcessorPassesTheStandardAudioChecks)
{
    zu::test::runStandardAudioChecks ([]
                                      {
        auto driver = std::make_shared<ProcessorDriver> (2, 48000.0, 64);
        zu::test::EffectUnderTest e;
        auto prepared = std::make_shared<std::pair<double, int>> (48000.0, 64);
        // Only notes the values, because the channel count is not known until audio arrives. The
        // run function prepares the driver when channels, rate or block size differ from what it
        // has.
        e.prepare = [prepared] (double rate, int block) { *prepared = { rate, block }; };
        auto run = [driver, prepared] (int channels, float* const* data, int n)
        {
            if (driver->numChannels != channels || driver->sampleRate != prepared->first || driver->blockSize != prepared->second)
                driver->prepare (channels, prepared->first, prepared->second);
            // This buffer refers to the caller's channels without copying, so the processor's
            // output lands directly in the arrays being checked.
            juce::AudioBuffer<float> buffer (data, channels, n);
            driver->processor.processBlock (buffer, driver->midi);
        };
        e.processStereo = [run] (float* l, float* r, int n)
        {
            float* channels[] = { l, r };
            run (2, channels, n);
        };
        e.processMono = [run] (float* m, int n) { run (1, &m, n); };
        return e; });
}
