#include <gtest/gtest.h>

#include "ModFxSignals.h"
#include "dsp/HpLpFilter.h"
#include "support/AllocationCounter.h"
#include "support/AudioChecks.h"
#include "support/TestParameters.h"

using namespace zu::test::modfx;

namespace
{
struct FilterFixture
{
    explicit FilterFixture (float highPass = 20.0f, float lowPass = 20000.0f, double sampleRate = 48000.0,
                            const juce::String& prefix = "flt1")
    {
        params.set (prefix + "Enabled", 1.0f);
        params.set (prefix + "HPFFreq", highPass);
        params.set (prefix + "LPFFreq", lowPass);
        filter.attach (&params.tree, prefix);
        filter.prepare (sampleRate, 512, 2);
    }

    double sineGainDb (double frequency)
    {
        const auto in = sine (frequency, 48000.0, 48000);
        auto out = in;
        processMonoInBlocks (filter, out, 512);
        return gainDb (in, out, 24000);
    }

    zu::test::TestParameters params;
    zu::dsp::HpLpFilter filter;
};

// The filter as the reverb and the delay hold it: unattached, values written directly.
zu::dsp::HpLpFilter& configureUnattached (zu::dsp::HpLpFilter& filter, float highPass, float lowPass, double rate)
{
    filter.hpFrequency.baseValue = highPass;
    filter.lpFrequency.baseValue = lowPass;
    filter.enableCrossfade.enabled = true;
    filter.prepare (rate, 512, 1);
    return filter;
}
} // namespace

TEST (HpLpFilter, NeutralEdgesAreSkippedAndJustInsideThemRun)
{
    struct Row
    {
        float highPass, lowPass;
        bool changes;
    };
    // Written directly: the parameters' 1 Hz grid cannot hold 20.5 or 20.6 Hz.
    const Row rows[] = { { 20.0f, 20000.0f, false }, { 20.5f, 19500.0f, false }, { 20.6f, 20000.0f, true },
                         { 20.0f, 19499.0f, true } };
    for (const auto& row : rows)
    {
        zu::dsp::HpLpFilter filter;
        configureUnattached (filter, row.highPass, row.lowPass, 48000.0);
        auto samples = noise (4096, 1);
        const auto input = samples;
        processMonoInBlocks (filter, samples, 512);
        EXPECT_EQ (samples != input, row.changes) << row.highPass << " " << row.lowPass;
    }

    FilterFixture neutral;
    auto left = noise (4096, 1), right = noise (4096, 2);
    const auto inLeft = left, inRight = right;
    processStereoInBlocks (neutral.filter, left, right, 512);
    EXPECT_EQ (left, inLeft);
    EXPECT_EQ (right, inRight);
}

TEST (HpLpFilter, CascadesAreSixDecibelsDownAtTheCutoffAndFall24DecibelsPerOctave)
{
    FilterFixture lowPass (20.0f, 1000.0f);
    EXPECT_NEAR (lowPass.sineGainDb (1000.0), -6.02, 0.1);
    EXPECT_NEAR (lowPass.sineGainDb (2000.0) - lowPass.sineGainDb (4000.0), 24.0, 1.5);
    EXPECT_GT (lowPass.sineGainDb (100.0), -0.1);

    FilterFixture highPass (1000.0f, 20000.0f);
    EXPECT_NEAR (highPass.sineGainDb (1000.0), -6.02, 0.1);
    EXPECT_NEAR (highPass.sineGainDb (250.0) - highPass.sineGainDb (125.0), 24.0, 1.5);
    EXPECT_GT (highPass.sineGainDb (10000.0), -0.1);
}

TEST (HpLpFilter, CutoffsStayBelowNyquistAtLowSampleRates)
{
    // Cutoffs above Nyquist made the stages unstable: NaN until the next prepare.
    for (double rate : { 22050.0, 32000.0 })
    {
        SCOPED_TRACE (rate);
        FilterFixture block (19000.0f, 19000.0f, rate);
        auto left = noise ((int) rate, 3), right = noise ((int) rate, 4);
        processStereoInBlocks (block.filter, left, right, 512);
        EXPECT_TRUE (allFinite (left));
        EXPECT_LT (peak (left), 2.0f);

        zu::dsp::HpLpFilter unattached;
        configureUnattached (unattached, 20.0f, 19000.0f, rate);
        auto samples = noise ((int) rate, 5);
        for (auto& s : samples)
            s = unattached.processSample (s);
        EXPECT_TRUE (allFinite (samples));
        EXPECT_LT (peak (samples), 4.0f);
    }
}

TEST (HpLpFilter, CutoffGlidesOver20MillisecondsInBlockSteps)
{
    // From 1000 Hz back to the neutral 20000 Hz: the low-pass runs until the ramp has passed
    // 19500 Hz, then the blocks come out untouched. 20 ms at 48 kHz are 960 samples, 15 blocks.
    FilterFixture f (20.0f, 1000.0f);
    auto warmUp = noise (4096, 6);
    processMonoInBlocks (f.filter, warmUp, 64);

    f.params.set ("flt1LPFFreq", 20000.0f);
    for (int block = 0; block < 20; ++block)
    {
        auto samples = noise (64, 7 + (unsigned) block);
        const auto input = samples;
        f.filter.processMono (samples.data(), 64);
        EXPECT_EQ (samples == input, block >= 14) << block;
    }
}

TEST (HpLpFilter, ResetSnapsTheGlideToItsTarget)
{
    FilterFixture f (20.0f, 1000.0f);
    auto warmUp = noise (4096, 6);
    processMonoInBlocks (f.filter, warmUp, 64);
    f.params.set ("flt1LPFFreq", 20000.0f);
    auto samples = noise (64, 8);
    f.filter.processMono (samples.data(), 64); // the glide has begun

    f.filter.reset();
    samples = noise (64, 9);
    const auto input = samples;
    f.filter.processMono (samples.data(), 64);
    EXPECT_EQ (samples, input);
}

TEST (HpLpFilter, NonFiniteSamplesBecomeZeroWhileEnabled)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    FilterFixture f;
    std::vector<float> left { 0.25f, nan, inf, -inf }, right { nan, 0.5f, 0.0f, inf };
    f.filter.processStereo (left.data(), right.data(), 4);
    EXPECT_EQ (left, (std::vector<float> { 0.25f, 0.0f, 0.0f, 0.0f }));
    EXPECT_EQ (right, (std::vector<float> { 0.0f, 0.5f, 0.0f, 0.0f }));

    zu::dsp::HpLpFilter unattached;
    configureUnattached (unattached, 200.0f, 2000.0f, 48000.0);
    EXPECT_EQ (unattached.processSample (inf), 0.0f);
    EXPECT_TRUE (std::isfinite (unattached.processSample (0.5f)));

    unattached.resetToNeutral();
    EXPECT_TRUE (std::isnan (unattached.processSample (nan)));
    EXPECT_EQ (unattached.processSample (0.3f), 0.3f);
    EXPECT_EQ (unattached.hpFrequency.baseValue.load(), 20.0f);
    EXPECT_EQ (unattached.lpFrequency.baseValue.load(), 20000.0f);
    EXPECT_FLOAT_EQ (unattached.resonance.baseValue.load(), 0.70710677f);
}

TEST (HpLpFilter, PassesTheStandardAudioChecks)
{
    struct Row
    {
        float highPass, lowPass, q, maximumOutput;
    };
    // Four resonant stages at Q 10 legitimately lift a band by tens of decibels.
    const Row rows[] = { { 20.0f, 20000.0f, 0.707f, 64.0f }, { 1000.0f, 2000.0f, 2.0f, 64.0f },
                         { 19000.0f, 19000.0f, 0.707f, 64.0f }, { 21.0f, 19499.0f, 0.5f, 64.0f },
                         { 20.0f, 5000.0f, 10.0f, 1000.0f } };
    for (const auto& row : rows)
    {
        zu::test::TestParameters params;
        params.set ("flt2Enabled", 1.0f);
        params.set ("flt2HPFFreq", row.highPass);
        params.set ("flt2LPFFreq", row.lowPass);
        params.set ("flt2FilterQ", row.q);
        zu::test::AudioCheckOptions options;
        options.maximumOutput = row.maximumOutput;
        zu::test::runStandardAudioChecks ([&]
        {
            auto effect = std::make_shared<zu::dsp::HpLpFilter>();
            effect->attach (&params.tree, "flt2");
            return zu::test::contractOf (effect, true);
        }, options);
    }
}

TEST (HpLpFilter, ProcessingAllocatesNothing)
{
    FilterFixture f (300.0f, 3000.0f);
    const auto input = noise (512, 10);
    auto left = input, right = input;
    zu::dsp::HpLpFilter unattached;
    configureUnattached (unattached, 300.0f, 3000.0f, 48000.0);

    zu::test::AllocationCounter counter;
    for (int i = 0; i < 10; ++i)
    {
        left = input;
        right = input;
        f.filter.processStereo (left.data(), right.data(), 512);
        f.filter.processMono (left.data(), 512);
        for (auto& s : right)
            s = unattached.processSample (s);
        f.filter.reset();
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_GT (f.filter.outputPeak.load(), 0.0f);
}
