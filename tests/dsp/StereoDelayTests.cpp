/*
 * Checks a stereo delay alone and inside the whole processor. The fixture writes parameters,
 * prepares the delay and runs copies of a signal through it in blocks; since most inputs are a
 * single click, the echoes can be checked by sample position and height. Slot tests run audio,
 * switch slot and then feed silence, so what still sounds comes from echoes already stored. Other
 * tests cover tempo-synced times, gliding delay changes, long noise runs at extreme settings and
 * allocations. The last two tests reach the delay through the processor, where its latency shifts
 * each echo.
 */
#include <gtest/gtest.h>

#include "dsp/StereoDelay.h"
#include "support/AllocationCounter.h"
#include "support/AudioChecks.h"
#include "support/ProcessorDriver.h"
#include "support/TestParameters.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using zu::dsp::StereoDelay;

namespace
{
// The parameters are declared first and so outlive the delay, which is given a pointer to their
// tree.
struct StereoDelayTest : ::testing::Test
{
    zu::test::TestParameters params;
    StereoDelay delay;
    double rate = 48000.0;

    // Each call puts enabled, mix and feedback back to 1, 1 and 0 before applying the given
    // values, so a list can still override them. Other parameters, such as times, filters and
    // spillover, keep what an earlier call in the same test gave them.
    void setUp (std::initializer_list<std::pair<const char*, float>> values, double sampleRate = 48000.0, int block = 512)
    {
        params.set ("delayEnabled", 1.0f);
        params.set ("delayMix", 1.0f);
        params.set ("delayFeedback", 0.0f);
        for (const auto& [id, value] : values)
            params.set (id, value);
        rate = sampleRate;
        delay.attach (&params.tree);
        delay.prepare (rate, block);
    }

    // Runs an input through the delay in blocks; returns both channels of the output.
    std::pair<std::vector<float>, std::vector<float>> run (std::vector<float> left, std::vector<float> right, int block = 512)
    {
        for (size_t done = 0; done < left.size(); done += (size_t) block)
        {
            const auto n = (int) std::min ((size_t) block, left.size() - done);
            delay.process (left.data() + done, right.data() + done, n);
        }
        return { left, right };
    }

    // The same unit click goes into both sides, so with the mix at 1 each output sample is
    // directly the height of an echo.
    std::pair<std::vector<float>, std::vector<float>> impulse (int length, int block = 512)
    {
        std::vector<float> l ((size_t) length, 0.0f), r ((size_t) length, 0.0f);
        l[0] = r[0] = 1.0f;
        return run (l, r, block);
    }

    std::pair<std::vector<float>, std::vector<float>> silence (int length, int block = 512)
    {
        return run (std::vector<float> ((size_t) length, 0.0f), std::vector<float> ((size_t) length, 0.0f), block);
    }
};

// Positions of the samples whose magnitude exceeds a level.
std::vector<int> peaksAbove (const std::vector<float>& x, float level)
{
    // Indices come out in ascending order, so tests can compare the whole list with a literal.
    // That catches extra echoes as well as missing ones.
    std::vector<int> at;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > level)
            at.push_back ((int) i);
    return at;
}

// Returns 0 for an empty signal or a start beyond its end.
float peakOf (const std::vector<float>& x, size_t from = 0)
{
    float p = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}
} // namespace

TEST_F (StereoDelayTest, FirstWetSampleLandsExactlyAtEachSidesDelay)
{
    struct Case
    {
        double rate;
        float leftMs, rightMs;
        int leftSamples, rightSamples;
    };
    // Samples are milliseconds times rate over 1000: 12.5 ms at 96 kHz is 1200. The sides differ
    // in every case, so swapped channels would show.
    const Case cases[] = { { 48000.0, 250.0f, 500.0f, 12000, 24000 },
                           { 44100.0, 10.0f, 100.0f, 441, 4410 },
                           { 96000.0, 5000.0f, 12.5f, 480000, 1200 } };
    for (const auto& c : cases)
    {
        setUp ({ { "delayLeftTime", c.leftMs }, { "delayRightTime", c.rightMs } }, c.rate);
        // The run goes 100 samples past the later echo. With feedback at 0 exactly one peak per
        // side may appear.
        auto [l, r] = impulse (std::max (c.leftSamples, c.rightSamples) + 100);
        EXPECT_EQ (peaksAbove (l, 1.0e-6f), std::vector<int> { c.leftSamples }) << c.rate;
        EXPECT_EQ (peaksAbove (r, 1.0e-6f), std::vector<int> { c.rightSamples }) << c.rate;
        EXPECT_FLOAT_EQ (l[(size_t) c.leftSamples], 1.0f);
    }
}

TEST_F (StereoDelayTest, TheLongestTimeIsReachableAtEveryRate)
{
    for (double sampleRate : { 22050.0, 44100.0, 192000.0 })
    {
        setUp ({ { "delayLeftTime", 5000.0f }, { "delayRightTime", 5000.0f } }, sampleRate, 4096);
        // Five seconds is 110250 samples at 22050 Hz and 960000 at 192 kHz, so the delay line has
        // to grow with the rate.
        const auto expected = (int) (5.0 * sampleRate);
        auto [l, r] = impulse (expected + 10, 4096);
        EXPECT_EQ (peaksAbove (l, 1.0e-6f), std::vector<int> { expected }) << sampleRate;
    }
}

TEST_F (StereoDelayTest, TempoSyncedTimesAreExactAndGuardTheTempo)
{
    struct Case
    {
        int noteValue;
        double bpm;
        float ms;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Value 7 is 500 ms at 120 BPM, and NaN, zero, negative and infinite tempos must give that
    // same result. The extreme tempos end at 5000 ms and 1 ms, and the out-of-range values 99 and
    // -4 must still give a time within those limits.
    const Case cases[] = { { 7, 120.0, 500.0f }, { 13, 125.0, 120.0f }, { 10, 100.0, 300.0f }, { 4, 60.0, 2000.0f }, { 0, 30.0, 5000.0f }, { 15, 1.0e9, 1.0f }, { 7, nan, 500.0f }, { 7, 0.0, 500.0f }, { 7, -90.0, 500.0f }, { 7, inf, 500.0f }, { 99, 120.0, 62.5f }, { -4, 120.0, 5000.0f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (StereoDelay::syncedTimeMs (c.noteValue, c.bpm), c.ms) << c.noteValue << " at " << c.bpm;

    // A 1/16 at 125 BPM is 120 ms: 5760 samples at 48 kHz, to the sample.
    setUp ({ { "delayLeftTime", StereoDelay::syncedTimeMs (13, 125.0) },
             { "delayRightTime", StereoDelay::syncedTimeMs (10, 100.0) } });
    // 300 ms is 14400 samples at 48 kHz, so 20000 samples hold both echoes.
    auto [l, r] = impulse (20000);
    EXPECT_EQ (peaksAbove (l, 1.0e-6f), std::vector<int> { 5760 });
    EXPECT_EQ (peaksAbove (r, 1.0e-6f), std::vector<int> { 14400 });
}

TEST_F (StereoDelayTest, EchoesRepeatAtTheDelayAndDecayByTheFeedback)
{
    setUp ({ { "delayLeftTime", 10.0f }, { "delayRightTime", 10.0f }, { "delayFeedback", 0.5f } });
    // The sixth echo lands at 2880, so ten spare samples are enough to see it.
    auto [l, r] = impulse (480 * 6 + 10);
    EXPECT_EQ (peaksAbove (l, 1.0e-6f), (std::vector<int> { 480, 960, 1440, 1920, 2400, 2880 }));
    // The first echo has not been through the feedback yet, so echo k has height 0.5 to the power
    // k - 1: 1, 0.5, 0.25, down to 0.03125 for the sixth.
    for (int k = 1; k <= 6; ++k)
        EXPECT_NEAR (l[(size_t) (480 * k)], std::pow (0.5f, (float) (k - 1)), 1.0e-6f) << k;

    // Feedback 1 with the filters open repeats a whole-sample delay without decay.
    setUp ({ { "delayLeftTime", 10.0f }, { "delayFeedback", 1.0f } });
    auto [held, unused] = impulse (480 * 40 + 10);
    for (int k = 1; k <= 40; ++k)
        EXPECT_FLOAT_EQ (held[(size_t) (480 * k)], 1.0f) << k;

    // A set low-pass or high-pass takes energy from every pass.
    for (auto filter : { std::pair { "delayLPFFreq", 2000.0f }, std::pair { "delayHPFFreq", 2000.0f } })
    {
        setUp ({ { "delayLeftTime", 10.0f }, { "delayFeedback", 1.0f }, filter });
        auto [x, y] = impulse (480 * 8);
        // Starts at infinity so that the first pass has nothing to beat.
        float previous = std::numeric_limits<float>::infinity();
        for (int k = 1; k < 8; ++k)
        {
            // A filter spreads each echo over many samples, so a pass is judged by the energy of
            // its whole 480-sample window and not by its peak.
            double energy = 0.0;
            for (int i = 480 * k; i < 480 * (k + 1); ++i)
                energy += (double) x[(size_t) i] * x[(size_t) i];
            EXPECT_LT (energy, previous) << filter.first << " pass " << k;
            previous = (float) energy;
        }
    }
}

TEST_F (StereoDelayTest, MixFollowsTheEqualPowerLawAndZeroIsBitExact)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> uniform (-0.8f, 0.8f);
    std::vector<float> l (4000), r (4000);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = uniform (rng);
        r[i] = uniform (rng);
    }

    // Feedback and a short delay keep the wet path busy, yet at mix 0 none of it may reach the
    // output.
    setUp ({ { "delayMix", 0.0f }, { "delayFeedback", 0.7f }, { "delayLeftTime", 3.0f } });
    auto [dl, dr] = run (l, r, 100);
    EXPECT_EQ (dl, l);
    EXPECT_EQ (dr, r);

    // setUp puts the feedback back to 0 here, so the 0.7 above does not carry over. The wet and
    // half-mix runs need the same times and a fresh prepare each to be comparable.
    setUp ({ { "delayMix", 1.0f }, { "delayLeftTime", 2.0f }, { "delayRightTime", 3.0f } });
    auto [wl, wr] = run (l, r, 100);
    setUp ({ { "delayMix", 0.5f }, { "delayLeftTime", 2.0f }, { "delayRightTime", 3.0f } });
    auto [hl, hr] = run (l, r, 100);
    // Both gains are sqrt (0.5) at mix 0.5, so the half mix must equal 0.70710678 times the sum of
    // the input and the fully wet output.
    for (size_t i = 0; i < l.size(); i += 37)
    {
        EXPECT_NEAR (hl[i], 0.70710678f * (l[i] + wl[i]), 1.0e-5f) << i;
        EXPECT_NEAR (hr[i], 0.70710678f * (r[i] + wr[i]), 1.0e-5f) << i;
    }
}

TEST_F (StereoDelayTest, MonoBlocksHoldTheRightSidesResult)
{
    setUp ({ { "delayMix", 0.36f }, { "delayLeftTime", 1.0f }, { "delayRightTime", 2.0f } });
    std::vector<float> mono (300, 0.0f);
    mono[0] = 1.0f;
    // The same pointer serves as both sides. Index 0 must be 0.8 and not 0.64, so the right side
    // has to take its input before the left result is written. The left echo, due at sample 48,
    // must be overwritten.
    delay.process (mono.data(), mono.data(), (int) mono.size());
    EXPECT_FLOAT_EQ (mono[0], 0.8f) << "sqrt (1 - m) x x";
    EXPECT_EQ (peaksAbove (mono, 1.0e-6f), (std::vector<int> { 0, 96 })) << "only the right side's echo";
    EXPECT_FLOAT_EQ (mono[96], 0.6f) << "sqrt (m) x the right echo";
}

TEST_F (StereoDelayTest, TimeChangesGlideOverFiftyMilliseconds)
{
    // A ramp input makes the output tell the delay: out[n] = n - delay(n).
    setUp ({ { "delayLeftTime", 100.0f } });
    // The first part must be longer than the new delay of 28800 samples, or the read point would
    // fall before the start of the ramp. At the end of the glide it reads ramp position 32399 -
    // 28800 = 3599.
    const int before = 30000, after = 4800;
    std::vector<float> ramp ((size_t) (before + after)), zeros (ramp.size(), 0.0f);
    // Whole numbers this small are exact in a float, so the delay can be read back without
    // rounding in the input.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i;

    std::vector<float> first (ramp.begin(), ramp.begin() + before), firstRight (first.size(), 0.0f);
    auto [l, unused] = run (first, firstRight, 64);
    EXPECT_FLOAT_EQ ((float) (before - 1) - l.back(), 4800.0f);

    // The delay goes from 4800 to 28800 samples over 2400 samples, which is 10 per sample: 4810
    // after the first, 16800 after 1200 and 28800 after the last.
    params.set ("delayLeftTime", 600.0f);
    std::vector<float> second (ramp.begin() + before, ramp.end()), secondRight (second.size(), 0.0f);
    auto [g, unused2] = run (second, secondRight, 64);
    // Turns an output sample back into its delay. This works only with fully wet output and no
    // feedback, as setUp leaves them.
    auto delayAt = [&] (int i)
    { return (float) (before + i) - g[(size_t) i]; };
    EXPECT_NEAR (delayAt (0), 4810.0f, 1.0f) << "one step of the glide";
    EXPECT_NEAR (delayAt (1199), 16800.0f, 20.0f) << "half way after 25 ms";
    EXPECT_NEAR (delayAt (2399), 28800.0f, 1.0f);
    EXPECT_NEAR (delayAt (4000), 28800.0f, 1.0e-3f) << "then it holds";
}

TEST_F (StereoDelayTest, SpilloverKeepsTheOldSlotsEchoesAndOffCutsThem)
{
    for (bool spill : { true, false })
    {
        setUp ({ { "delayLeftTime", 10.0f }, { "delayRightTime", 10.0f }, { "delayFeedback", 0.5f }, { "delaySpillover", spill ? 1.0f : 0.0f } });
        // Leaves echoes at 480 and 960 already played and the third still stored, due at 1440.
        impulse (1000);
        // The second pass starts from the slot the first one ended in, because prepare keeps it.
        const auto old = delay.getActiveSlot();
        delay.setActiveSlot ((old + 1) % 6);
        // Tails join the block before the active path, so with the new slot dry they pass as they are.
        params.set ("delayMix", 0.0f);
        auto [l, r] = silence (4000);
        if (spill)
        {
            // The old echoes keep A's 10 ms and feedback 0.5; once the new slot's mix has
            // ramped to 0 (20 ms) they pass unchanged.
            EXPECT_GT (l[440], 0.1f);
            // Index 1400 is 2400 samples after the click, the fifth echo, so its height is 0.5 to
            // the fourth power, 0.0625.
            EXPECT_NEAR (l[1400], 0.0625f, 1.0e-6f);
            EXPECT_NEAR (l[1880], 0.03125f, 1.0e-6f);
            EXPECT_NEAR (r[1880], 0.03125f, 1.0e-6f);
            // The switch came after 1000 samples, so the echo due at 1440 shows up at 440 and the
            // others follow every 480.
            EXPECT_EQ (peaksAbove (l, 1.0e-6f), (std::vector<int> { 440, 920, 1400, 1880, 2360, 2840, 3320, 3800 }));
            EXPECT_TRUE (delay.isRinging (old));
        }
        else
        {
            // With spillover off not even a fading remainder may be left, so the peak must be
            // exactly 0.
            EXPECT_EQ (peakOf (l), 0.0f);
            EXPECT_FALSE (delay.isRinging (old));
        }
        EXPECT_EQ (delay.getActiveSlot(), (old + 1) % 6);
    }
}

TEST_F (StereoDelayTest, TailsEndAfterTenQuietSecondsAndResumeWhenTheirSlotReturns)
{
    setUp ({ { "delayLeftTime", 10.0f }, { "delayRightTime", 10.0f }, { "delayFeedback", 0.5f }, { "delaySpillover", 1.0f } });
    // Stops just before the first echo at sample 480, so nothing but the stored click carries over
    // into the switch.
    impulse (480);
    delay.setActiveSlot (2);
    silence (480 * 2);
    delay.setActiveSlot (0);
    auto [back, unused] = silence (480 * 2);
    // The click is 480 + 960 = 1440 samples old by now, so the third echo, 0.25, falls on index 0.
    // That holds only if the tail kept running in real time while slot 2 was active.
    EXPECT_NEAR (back[0], 0.25f, 1.0e-6f) << "slot A's echoes continue as the active path";
    // The slot is the active path again and no longer counts as a tail.
    EXPECT_FALSE (delay.isRinging (0));

    delay.setActiveSlot (3);
    // The echoes fall below 0.001 after ten repeats; then about ten seconds of quiet end the tail.
    silence ((int) (9.5 * rate), 480);
    // The last echo above 0.001 comes 2400 samples, 0.05 s, after the switch to slot 3, so the
    // tail should end about 10.05 s in. The checks at 9.5 s and 10.5 s lie on either side.
    EXPECT_TRUE (delay.isRinging (0));
    silence ((int) (1.0 * rate), 480);
    EXPECT_FALSE (delay.isRinging (0));
}

TEST_F (StereoDelayTest, PrepareKeepsTheCurrentSlotsInstance)
{
    setUp ({ { "delaySpillover", 1.0f } });
    delay.setActiveSlot (2);
    // Changes rate and block size while slot 0 is ringing and slot 2 is active, so both the
    // dropped tail and the kept slot can be seen.
    delay.prepare (44100.0, 256);
    EXPECT_EQ (delay.getActiveSlot(), 2);
    EXPECT_FALSE (delay.isRinging (0)) << "prepare drops every tail";
    delay.setActiveSlot (3);
    EXPECT_EQ (delay.getActiveSlot(), 3);
    EXPECT_TRUE (delay.isRinging (2)) << "the next switch is not ignored";

    // These lie just outside the valid slots 0 to 5 and must be ignored.
    delay.setActiveSlot (-1);
    delay.setActiveSlot (6);
    EXPECT_EQ (delay.getActiveSlot(), 3);
}

TEST_F (StereoDelayTest, WorstLegalSettingsStayBoundedOverAMinuteOfNoise)
{
    struct Case
    {
        float feedback, highPass, lowPass, q, timeMs;
    };
    // The first is the case that used to run into the clip and then NaN.
    const Case cases[] = { { 0.3f, 20.0f, 1000.0f, 2.0f, 1.0f }, { 1.0f, 20.0f, 5000.0f, 10.0f, 1.0f }, { 1.0f, 500.0f, 600.0f, 10.0f, 1.0f }, { 1.0f, 20000.0f, 20000.0f, 10.0f, 1.0f }, { 1.0f, 20.0f, 20.0f, 10.0f, 7.3f }, { 1.0f, 2000.0f, 20000.0f, 0.5f, 1.0f } };
    // Seeded once before the loop, so each case continues the noise of the previous one;
    // reordering the cases changes what each one hears.
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    for (const auto& c : cases)
    {
        setUp ({ { "delayFeedback", c.feedback }, { "delayHPFFreq", c.highPass }, { "delayLPFFreq", c.lowPass }, { "delayFilterQ", c.q }, { "delayLeftTime", c.timeMs }, { "delayRightTime", c.timeMs } });
        std::vector<float> l (480), r (480);
        float peak = 0.0f;
        // Kept apart from the peak because std::max returns the old peak when the new sample is
        // NaN, so the peak alone would not show it.
        bool finite = true;
        // 6000 blocks of 480 samples are 10 ms each, one minute at 48 kHz.
        for (int block = 0; block < 60 * 100; ++block)
        {
            for (size_t i = 0; i < l.size(); ++i)
            {
                l[i] = uniform (rng);
                r[i] = uniform (rng);
            }
            delay.process (l.data(), r.data(), 480);
            for (size_t i = 0; i < l.size(); ++i)
            {
                finite = finite && std::isfinite (l[i]) && std::isfinite (r[i]);
                peak = std::max ({ peak, std::abs (l[i]), std::abs (r[i]) });
            }
        }
        EXPECT_TRUE (finite) << c.q << " " << c.highPass << "/" << c.lowPass;
        // At full feedback the loop may build up far more than at 0.3, so it gets the wider limit
        // of 40. Both limits are for input within 0.5.
        EXPECT_LT (peak, c.feedback < 1.0f ? 2.0f : 40.0f) << c.q << " " << c.highPass << "/" << c.lowPass;
    }
}

TEST (StereoDelayChecks, PassesTheStandardAudioChecksAndAllocatesNothing)
{
    auto make = []
    {
        auto params = std::make_shared<zu::test::TestParameters>();
        for (auto [id, value] : { std::pair { "delayEnabled", 1.0f }, { "delayFeedback", 0.5f }, { "delayMix", 0.5f }, { "delayLeftTime", 200.0f }, { "delayRightTime", 130.0f }, { "delayLPFFreq", 8000.0f }, { "delayFilterQ", 10.0f }, { "delaySpillover", 1.0f } })
            params->set (id, value);
        // The deleter holds the parameters, so their tree outlives the delay that was attached to
        // it by raw pointer.
        auto delay = std::shared_ptr<StereoDelay> (new StereoDelay(), [params] (StereoDelay* d)
                                                   { delete d; });
        delay->attach (&params->tree);
        // Each callback captures the shared pointer, so the delay lives as long as any copy of the
        // callbacks does.
        zu::test::EffectUnderTest e;
        e.prepare = [delay] (double rate, int block)
        { delay->prepare (rate, block); };
        e.processStereo = [delay] (float* l, float* r, int n)
        { delay->process (l, r, n); };
        // Mono means passing one buffer as both sides, the aliased call that the delay has to
        // support.
        e.processMono = [delay] (float* m, int n)
        { delay->process (m, m, n); };
        return e;
    };
    zu::test::runStandardAudioChecks (make);

    zu::test::TestParameters params;
    params.set ("delayEnabled", 1.0f);
    params.set ("delaySpillover", 1.0f);
    StereoDelay delay;
    delay.attach (&params.tree);
    delay.prepare (48000.0, 64);
    std::vector<float> l (64, 0.3f), r (64, -0.2f);
    // Starts after prepare and the buffers, leaving only slot switches and processing to be
    // counted.
    zu::test::AllocationCounter counter;
    for (int block = 0; block < 2000; ++block)
    {
        if (block % 300 == 0)
            delay.setActiveSlot ((block / 300) % 6);
        // The buffers are not refilled, so each call works on the output of the one before; the
        // second call also runs the aliased mono form.
        delay.process (l.data(), r.data(), 64);
        delay.process (l.data(), l.data(), 64);
    }
    EXPECT_EQ (counter.count(), 0u);
}

TEST (StereoDelayThroughTheProcessor, EchoesLandWhereTheTimesSayInStereoAndMono)
{
    for (int channels : { 2, 1 })
    {
        zu::test::ProcessorDriver d (channels, 48000.0, 256);
        for (auto [id, value] : { std::pair { "delayEnabled", 1.0f }, { "delayMix", 1.0f }, { "delayFeedback", 0.0f }, { "delayLeftTime", 10.0f }, { "delayRightTime", 20.0f } })
            d.set (id, value);
        d.prepare (channels, 48000.0, 256);

        // Gives 0.5 at sample index 0 whatever the first argument, and silence afterwards.
        auto click = [] (int, int64_t i)
        { return i == 0 ? 0.5f : 0.0f; };
        const auto left = d.run (2048, 256, 0, click);
        // In mono the one buffer serves as both sides and ends up holding the right side's result.
        // Everything arrives later by the latency the host is told.
        const int latency = d.processor.getLatencySamples();
        // The left time of 10 ms gives 480 samples in stereo; in mono the right time of 20 ms
        // gives 960. The latency is read from the processor so the test does not depend on its
        // value.
        const auto expected = channels == 2 ? std::vector<int> { 480 + latency } : std::vector<int> { 960 + latency };
        EXPECT_EQ (peaksAbove (left, 1.0e-4f), expected) << channels << " channels";
    }
}

TEST (StereoDelayThroughTheProcessor, ASlotSwitchLetsTheOldSlotsEchoesRingOut)
{
    zu::test::ProcessorDriver d (2, 48000.0, 512);
    for (auto [id, value] : { std::pair { "delayEnabled", 1.0f }, { "delayMix", 1.0f }, { "delayFeedback", 0.7f }, { "delayLeftTime", 100.0f }, { "delayRightTime", 100.0f }, { "delaySpillover", 1.0f } })
        d.set (id, value);
    d.prepare (2, 48000.0, 512);

    auto silence = [] (int, int64_t)
    { return 0.0f; };
    // The delay is 4800 samples, so after these 512 the click is stored but has not yet sounded.
    d.run (512, 512, 0, [] (int, int64_t i)
           { return i == 0 ? 0.5f : 0.0f; });
    d.processor.slotManager.requestSlot (1);
    // The request is completed partly by an asynchronous update, which is run by hand between
    // blocks because the test has no message loop to deliver it. These 4096 samples bring the
    // total to 4608, still before the first echo at 4800.
    for (int b = 0; b < 8; ++b)
    {
        d.process (512, silence);
        d.processor.slotManager.handleUpdateNowIfNeeded();
    }
    // An assertion that stops the test, because the checks below mean nothing unless the switch
    // took place.
    ASSERT_EQ (d.processor.effectChain.delay.getActiveSlot(), 1);
    EXPECT_TRUE (d.processor.effectChain.delay.isRinging (0));

    // One second of silent input covers several repeats of 100 ms, so sound in this stretch must
    // come from echoes stored before the switch.
    const auto after = d.run (48000, 512, 0, silence);
    EXPECT_GT (*std::max_element (after.begin(), after.end()), 0.01f) << "slot A's echoes still sound in slot B";
}
