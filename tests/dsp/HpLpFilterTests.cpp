/*
 * Checks zu::dsp::HpLpFilter through its block, stereo, per-sample and paired calls. Two setups
 * feed it: FilterFixture sets prefixed parameters in a tree and attaches the filter to it, while
 * configureUnattached writes the base values directly. Both finish before prepare is called, so
 * processing starts at the settings. Seeded noise or a sine then runs through the filter in place,
 * and a kept copy, a gain in dB, a reference filter or a twin filter decides the result. Filter
 * state carries over from one call to the next, so the order of blocks and resets matters.
 */
#include <gtest/gtest.h>

#include "ModFxSignals.h"
#include "dsp/HpLpFilter.h"
#include "support/AllocationCounter.h"
#include "support/AudioChecks.h"
#include "support/TestParameters.h"

namespace mfx = zu::test::modfx;

namespace
{
struct FilterFixture
{
    explicit FilterFixture (float highPass = 20.0f, float lowPass = 20000.0f, double sampleRate = 48000.0, const juce::String& prefix = "flt1")
    {
        // The parameters are in place before attach, and attach comes before prepare, so the first
        // block already runs at these cutoffs. The prefix selects the parameter set: "flt1" leads
        // to flt1HPFFreq and flt1LPFFreq.
        params.set (prefix + "Enabled", 1.0f);
        params.set (prefix + "HPFFreq", highPass);
        params.set (prefix + "LPFFreq", lowPass);
        filter.attach (&params.tree, prefix);
        filter.prepare (sampleRate, 512, 2);
    }

    double sineGainDb (double frequency)
    {
        // One second of signal, of which gainDb drops the first half: by then the starting
        // transient, and what an earlier call left in the stages, has died away. The sine is made
        // for 48 kHz, so the result holds only for a fixture built at that rate.
        const auto in = mfx::sine (frequency, 48000.0, 48000);
        auto out = in;
        mfx::processMonoInBlocks (filter, out, 512);
        return mfx::gainDb (in, out, 24000);
    }

    // Declared before the filter and so destroyed after it, because the filter was given a pointer
    // to this tree.
    zu::test::TestParameters params;
    zu::dsp::HpLpFilter filter;
};

// The filter as the reverb and the delay hold it: unattached, values written directly.
zu::dsp::HpLpFilter& configureUnattached (zu::dsp::HpLpFilter& filter, float highPass, float lowPass, double rate)
{
    // The values go in before prepare, so that the first sample is already filtered at them; the
    // bit-for-bit comparison with JUCE depends on it. Only one channel is prepared, so a stereo
    // caller has to prepare again with two.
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
    const Row rows[] = { { 20.0f, 20000.0f, false }, { 20.5f, 19500.0f, false }, { 20.6f, 20000.0f, true }, { 20.0f, 19499.0f, true } };
    // Exact comparison tells a skipped side from one that is merely almost flat. Both edges belong
    // to the skipped range: 20.5 and 19500 leave the noise as it was, 20.6 and 19499 do not.
    for (const auto& row : rows)
    {
        zu::dsp::HpLpFilter filter;
        configureUnattached (filter, row.highPass, row.lowPass, 48000.0);
        auto samples = mfx::noise (4096, 1);
        const auto input = samples;
        mfx::processMonoInBlocks (filter, samples, 512);
        EXPECT_EQ (samples != input, row.changes) << row.highPass << " " << row.lowPass;
    }

    // This filter is enabled, so equality comes from skipping both sides and not from the filter
    // being off.
    FilterFixture neutral;
    auto left = mfx::noise (4096, 1), right = mfx::noise (4096, 2);
    const auto inLeft = left, inRight = right;
    mfx::processStereoInBlocks (neutral.filter, left, right, 512);
    EXPECT_EQ (left, inLeft);
    EXPECT_EQ (right, inRight);
}

TEST (HpLpFilter, CascadesAreSixDecibelsDownAtTheCutoffAndFall24DecibelsPerOctave)
{
    FilterFixture lowPass (20.0f, 1000.0f);
    // Each side is two second-order stages in series. At a Q of 0.707 one stage is 3.01 dB down at
    // its cutoff, so two give 6.02 dB.
    EXPECT_NEAR (lowPass.sineGainDb (1000.0), -6.02, 0.1);
    // Four poles give 4 x 6 dB per octave. The ideal response 1 / (1 + (f / fc)^4) is -24.6 dB at
    // 2000 Hz and -48.2 dB at 4000 Hz, a step of 23.6 dB; the margin covers that and the bending
    // of the digital response towards Nyquist.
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
        // 19000 Hz is above Nyquist at both rates, 11025 and 16000 Hz, so both sides have to be
        // limited here.
        FilterFixture block (19000.0f, 19000.0f, rate);
        auto left = mfx::noise ((int) rate, 3), right = mfx::noise ((int) rate, 4);
        mfx::processStereoInBlocks (block.filter, left, right, 512);
        EXPECT_TRUE (mfx::allFinite (left));
        // peak passes over NaN, so the finite check is needed beside it. The noise stays within
        // 0.5, which leaves room for ringing but not for a stage that runs away.
        EXPECT_LT (mfx::peak (left), 2.0f);

        zu::dsp::HpLpFilter unattached;
        // The per-sample path gets the same check, with the low-pass alone at work because 20 Hz
        // skips the high-pass.
        configureUnattached (unattached, 20.0f, 19000.0f, rate);
        auto samples = mfx::noise ((int) rate, 5);
        for (auto& s : samples)
            s = unattached.processSample (s);
        EXPECT_TRUE (mfx::allFinite (samples));
        EXPECT_LT (mfx::peak (samples), 4.0f);
    }
}

TEST (HpLpFilter, CutoffGlidesOver20MillisecondsInBlockSteps)
{
    // From 1000 Hz back to the neutral 20000 Hz: the low-pass runs until the ramp has passed
    // 19500 Hz, then the blocks come out untouched. 20 ms at 48 kHz are 960 samples, 15 blocks.
    FilterFixture f (20.0f, 1000.0f);
    // Puts signal into the stages and gives any starting ramp time to end, so the change below is
    // the only movement.
    auto warmUp = mfx::noise (4096, 6);
    mfx::processMonoInBlocks (f.filter, warmUp, 64);

    f.params.set ("flt1LPFFreq", 20000.0f);
    for (int block = 0; block < 20; ++block)
    {
        auto samples = mfx::noise (64, 7 + (unsigned) block);
        const auto input = samples;
        f.filter.processMono (samples.data(), 64);
        // A straight ramp moves 19000 / 15 = 1266.7 Hz per block. Block 13 would have taken 14
        // steps and stand at 18733 Hz, still below 19500, so it is filtered; block 14 reaches
        // 20000 Hz and is the first one untouched. The blocks after it show that the filter stays
        // out.
        EXPECT_EQ (samples == input, block >= 14) << block;
    }
}

TEST (HpLpFilter, ResetSnapsTheGlideToItsTarget)
{
    FilterFixture f (20.0f, 1000.0f);
    auto warmUp = mfx::noise (4096, 6);
    mfx::processMonoInBlocks (f.filter, warmUp, 64);
    f.params.set ("flt1LPFFreq", 20000.0f);
    auto samples = mfx::noise (64, 8);
    f.filter.processMono (samples.data(), 64); // the glide has begun

    // Without the reset the next block would be the second of the glide's 15 and would still be
    // filtered. Exact equality shows that the cutoff went straight to 20000 Hz.
    f.filter.reset();
    samples = mfx::noise (64, 9);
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
    // At neutral cutoffs finite samples come back exactly, so only the replacement shows. Channels
    // are judged separately: at index 1 the left NaN becomes 0 while the right keeps its 0.5.
    f.filter.processStereo (left.data(), right.data(), 4);
    EXPECT_EQ (left, (std::vector<float> { 0.25f, 0.0f, 0.0f, 0.0f }));
    EXPECT_EQ (right, (std::vector<float> { 0.0f, 0.5f, 0.0f, 0.0f }));

    zu::dsp::HpLpFilter unattached;
    configureUnattached (unattached, 200.0f, 2000.0f, 48000.0);
    // The stages are still at rest, so a replaced input gives exactly 0. The finite result of the
    // next call shows that the infinity did not enter the stage state, where it would have stayed.
    EXPECT_EQ (unattached.processSample (inf), 0.0f);
    EXPECT_TRUE (std::isfinite (unattached.processSample (0.5f)));

    unattached.resetToNeutral();
    // resetToNeutral also switches the filter off: the NaN comes out as it went in, where an
    // enabled filter gives 0. The exact 0.3 after it shows that the NaN left nothing behind.
    EXPECT_TRUE (std::isnan (unattached.processSample (nan)));
    EXPECT_EQ (unattached.processSample (0.3f), 0.3f);
    EXPECT_EQ (unattached.hpFrequency.baseValue.load(), 20.0f);
    EXPECT_EQ (unattached.lpFrequency.baseValue.load(), 20000.0f);
    // This is 1 / sqrt (2), the Q of a Butterworth stage.
    EXPECT_FLOAT_EQ (unattached.resonance.baseValue.load(), 0.70710677f);
}

TEST (HpLpFilter, PassesTheStandardAudioChecks)
{
    struct Row
    {
        float highPass, lowPass, q, maximumOutput;
    };
    // Four resonant stages at Q 10 legitimately lift a band by tens of decibels.
    const Row rows[] = { { 20.0f, 20000.0f, 0.707f, 64.0f }, { 1000.0f, 2000.0f, 2.0f, 64.0f }, { 19000.0f, 19000.0f, 0.707f, 64.0f }, { 21.0f, 19499.0f, 0.5f, 64.0f }, { 20.0f, 5000.0f, 10.0f, 1000.0f } };
    for (const auto& row : rows)
    {
        // Made anew for each row, and alive until the checks return, because the effects built by
        // the lambda are attached to this tree.
        zu::test::TestParameters params;
        params.set ("flt2Enabled", 1.0f);
        params.set ("flt2HPFFreq", row.highPass);
        params.set ("flt2LPFFreq", row.lowPass);
        params.set ("flt2FilterQ", row.q);
        zu::test::AudioCheckOptions options;
        options.maximumOutput = row.maximumOutput;
        zu::test::runStandardAudioChecks ([&]
                                          {
            // Each call builds another effect, so no filter state passes from one to the next.
            auto effect = std::make_shared<zu::dsp::HpLpFilter>();
            effect->attach (&params.tree, "flt2");
            return zu::test::contractOf (effect, true); },
                                          options);
    }
}

TEST (HpLpFilter, ProcessingAllocatesNothing)
{
    FilterFixture f (300.0f, 3000.0f);
    const auto input = mfx::noise (512, 10);
    // The buffers get their size before counting starts. Assigning a vector of the same length
    // inside the loop reuses that storage.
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
    // Shows that sound really went through, as an idle filter would not allocate either. It is
    // read after the last reset, so reset has to leave the peak standing.
    EXPECT_GT (f.filter.outputPeak.load(), 0.0f);
}

TEST (HpLpFilter, InlineStagesMatchJuceStateVariableFiltersBitForBit)
{
    // The stages were JUCE's StateVariableTPTFilter; their replacement must give the same samples
    // in the block, stereo and per-sample paths, including the skipped sides and a limited cutoff.
    struct Row
    {
        float highPass, lowPass, q;
        double rate;
    };
    const Row rows[] = { { 80.0f, 8000.0f, 0.707f, 48000.0 }, { 500.0f, 19499.0f, 2.0f, 44100.0 }, { 20.0f, 1200.0f, 10.0f, 48000.0 }, { 3000.0f, 20000.0f, 0.5f, 96000.0 }, { 200.0f, 19000.0f, 0.707f, 22050.0 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.highPass);
        // The reference needs the same ceiling as the filter, or the last row would differ: 19000
        // Hz at a rate of 22050 becomes 10804.5 Hz.
        const auto limit = [&] (float cutoff)
        { return juce::jmin (cutoff, (float) (row.rate * 0.49)); };
        juce::dsp::StateVariableTPTFilter<float> reference[4];
        for (int s = 0; s < 4; ++s)
        {
            reference[s].setType (s < 2 ? juce::dsp::StateVariableTPTFilterType::highpass
                                        : juce::dsp::StateVariableTPTFilterType::lowpass);
            reference[s].prepare ({ row.rate, 512, 2 });
            reference[s].setCutoffFrequency (limit (s < 2 ? row.highPass : row.lowPass));
            reference[s].setResonance (row.q);
        }
        // The choice goes by the requested cutoff, before the limit. A running stage changes bits
        // even at an extreme cutoff, so the reference has to leave out the same sides: the third
        // row runs only the low-pass, the fourth only the high-pass.
        const bool runHighPass = row.highPass > zu::dsp::HpLpFilter::highPassSkipBelow;
        const bool runLowPass = row.lowPass < zu::dsp::HpLpFilter::lowPassSkipAbove;
        // The samples are a copy, but the stages are shared and keep their state per channel
        // between calls. High-pass comes before low-pass, since another order would round
        // differently.
        const auto expected = [&] (std::vector<float> samples, int channel)
        {
            for (auto& x : samples)
            {
                if (runHighPass)
                    x = reference[1].processSample (channel, reference[0].processSample (channel, x));
                if (runLowPass)
                    x = reference[3].processSample (channel, reference[2].processSample (channel, x));
            }
            return samples;
        };

        zu::dsp::HpLpFilter block, stereo, perSample;
        for (auto* filter : { &block, &stereo, &perSample })
        {
            // Set ahead of configureUnattached, whose prepare call then starts the filter with
            // this Q.
            filter->resonance.baseValue = row.q;
            configureUnattached (*filter, row.highPass, row.lowPass, row.rate);
        }
        // configureUnattached prepared a single channel; the stereo run needs state for two.
        stereo.prepare (row.rate, 512, 2);
        const auto left = mfx::noise (3000, 21), right = mfx::noise (3000, 22);

        auto monoOut = left;
        // The result must not depend on how the signal is cut: 3000 samples make 46 blocks of 64
        // and a last one of 56, while the stereo run uses blocks of 100.
        mfx::processMonoInBlocks (block, monoOut, 64);
        auto stereoLeft = left, stereoRight = right;
        mfx::processStereoInBlocks (stereo, stereoLeft, stereoRight, 100);
        auto sampleOut = right;
        for (auto& x : sampleOut)
            x = perSample.processSample (x);

        const auto expectedLeft = expected (left, 0), expectedRight = expected (right, 1);
        EXPECT_EQ (monoOut, expectedLeft);
        EXPECT_EQ (stereoLeft, expectedLeft);
        EXPECT_EQ (stereoRight, expectedRight);
        // Channel 0 still holds state from the left signal, whereas perSample started at rest, so
        // the stages are cleared before the right signal runs through that channel.
        for (auto& stage : reference)
            stage.reset();
        EXPECT_EQ (sampleOut, expected (right, 0));
    }
}

TEST (HpLpFilter, PairedMonoRunsMatchTwoSeparateRuns)
{
    // The tails run their left and right filters as a pair; every combination of settings, a
    // switched-off filter and a crossfade ramp must give what two processMono calls give.
    struct Row
    {
        float firstHighPass, firstLowPass, secondHighPass, secondLowPass;
        bool firstOn, secondOn;
    };
    // The rows cover equal settings, opposite sides skipped, one filter fully neutral, and then
    // each of the two filters being switched off in turn.
    const Row rows[] = { { 80.0f, 8000.0f, 80.0f, 8000.0f, true, true }, { 80.0f, 20000.0f, 20.0f, 8000.0f, true, true }, { 20.0f, 20000.0f, 300.0f, 3000.0f, true, true }, { 80.0f, 8000.0f, 80.0f, 8000.0f, false, true }, { 80.0f, 8000.0f, 80.0f, 8000.0f, true, false } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.firstHighPass);
        zu::dsp::HpLpFilter pairFirst, pairSecond, soloFirst, soloSecond;
        configureUnattached (pairFirst, row.firstHighPass, row.firstLowPass, 48000.0);
        configureUnattached (soloFirst, row.firstHighPass, row.firstLowPass, 48000.0);
        configureUnattached (pairSecond, row.secondHighPass, row.secondLowPass, 48000.0);
        configureUnattached (soloSecond, row.secondHighPass, row.secondLowPass, 48000.0);
        auto a = mfx::noise (2048, 31), b = mfx::noise (2048, 32);
        auto soloA = a, soloB = b;
        for (int done = 0; done < 2048; done += 64)
        {
            // This falls before the ninth block. The 1536 samples that remain outlast a 20 ms ramp
            // of 960 samples, so the run covers the time before, during and after it.
            if (done == 512)
            {
                // Switched by the owner mid-run: one side ramps out while the other keeps running.
                pairFirst.enableCrossfade.enabled = row.firstOn;
                soloFirst.enableCrossfade.enabled = row.firstOn;
                pairSecond.enableCrossfade.enabled = row.secondOn;
                soloSecond.enableCrossfade.enabled = row.secondOn;
                // Only the first filter moves, so the settings of the pair drift apart. In the
                // second and third rows this also brings in a low-pass that was skipped until now.
                pairFirst.lpFrequency.baseValue = 5000.0f;
                soloFirst.lpFrequency.baseValue = 5000.0f;
            }
            // The separate filters must advance by the same 64 samples, since cutoffs move in
            // block steps and another block size would give another glide.
            zu::dsp::HpLpFilter::processMonoPair (pairFirst, a.data() + done, pairSecond, b.data() + done, 64);
            soloFirst.processMono (soloA.data() + (size_t) done, 64);
            soloSecond.processMono (soloB.data() + (size_t) done, 64);
        }
        EXPECT_EQ (a, soloA);
        EXPECT_EQ (b, soloB);
    }
}
