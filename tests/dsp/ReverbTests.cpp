/*
 * Checks a stereo reverb effect and the tank it is built on. Most tests share a fixture that
 * writes parameters, attaches and prepares the effect, then feeds copies of a signal through it in
 * blocks and looks at what comes back. Expected results come from the decay formula, from
 * juce::Reverb run on the same input, or from the energy left in the output after the input stops.
 * Slot tests rely on state carried from call to call: a tail exists only once audio has run and
 * the slot has changed. The last test drives the tank and juce::Reverb side by side.
 */
#include <gtest/gtest.h>

#include "dsp/Reverb.h"
#include "dsp/ReverbTank.h"
#include "support/AllocationCounter.h"
#include "support/AudioChecks.h"
#include "support/TestParameters.h"

#include <cmath>
#include <random>
#include <vector>

using zu::dsp::Reverb;

namespace
{
// Members are destroyed in reverse order, so the reverb goes before the parameter tree whose
// address it was given.
struct ReverbTest : ::testing::Test
{
    zu::test::TestParameters params;
    Reverb reverb;
    double rate = 48000.0;

    // GoogleTest does not run this by itself, as its hook is spelled SetUp; each test calls it,
    // often several times. Parameters set by an earlier call stay as they were unless named again.
    void setUp (std::initializer_list<std::pair<const char*, float>> values, double sampleRate = 48000.0, int block = 512)
    {
        params.set ("reverbEnabled", 1.0f);
        for (const auto& [id, value] : values)
            params.set (id, value);
        rate = sampleRate;
        reverb.attach (&params.tree);
        reverb.prepare (rate, block, 2);
    }

    // The vectors come in by value and are processed in place, so the caller's input survives for
    // comparison. The last block may be short: 6000 samples in blocks of 512 give eleven full
    // blocks and one of 368.
    std::pair<std::vector<float>, std::vector<float>> run (std::vector<float> left, std::vector<float> right, int block = 512)
    {
        for (size_t done = 0; done < left.size(); done += (size_t) block)
        {
            const auto n = (int) std::min ((size_t) block, left.size() - done);
            reverb.processStereo (left.data() + done, right.data() + done, n);
        }
        return { left, right };
    }

    std::pair<std::vector<float>, std::vector<float>> impulse (int length)
    {
        std::vector<float> l ((size_t) length, 0.0f), r ((size_t) length, 0.0f);
        l[0] = r[0] = 1.0f;
        return run (l, r);
    }

    std::pair<std::vector<float>, std::vector<float>> silence (int length, int block = 512)
    {
        return run (std::vector<float> ((size_t) length, 0.0f), std::vector<float> ((size_t) length, 0.0f), block);
    }
};

// A given seed repeats the same samples, so separate runs can be compared sample by sample.
std::vector<float> reverbNoise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::vector<float> x (n);
    for (auto& s : x)
        s = uniform (rng);
    return x;
}

// Sums squares over [from, to), with the end clamped to the signal's length.
double energy (const std::vector<float>& x, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        e += (double) x[i] * x[i];
    return e;
}

// Reverberation time in seconds from the backward-integrated energy decay, fitted from -5 to -25 dB.
double decayTimeOf (const std::vector<float>& ir, double rate)
{
    // remaining[i] is the energy from sample i to the end. The extra last element stays zero, so
    // the backward sum needs no special first step.
    std::vector<double> remaining (ir.size() + 1, 0.0);
    for (size_t i = ir.size(); i-- > 0;)
        remaining[i] = remaining[i + 1] + (double) ir[i] * ir[i];
    // Finds the first moment the decay has dropped to db, or the full length if it never does. A
    // silent response divides zero by zero; the NaN fails every comparison, so both calls return
    // the length and the decay time is 0.
    auto timeAt = [&] (double db)
    {
        for (size_t i = 0; i < ir.size(); ++i)
            if (10.0 * std::log10 (remaining[i] / remaining[0]) <= db)
                return (double) i / rate;
        return (double) ir.size() / rate;
    };
    // The fit spans 20 dB, and three times that gives the time for 60 dB.
    return 3.0 * (timeAt (-25.0) - timeAt (-5.0));
}
} // namespace

TEST_F (ReverbTest, DecayTimeFollowsTheRoomSize)
{
    // JUCE's combs feed back roomSize x 0.28 + 0.7 per trip round loops of 1378 samples on
    // average at 44.1 kHz: -60 dB takes -3 / log10 (feedback) trips.
    for (double sampleRate : { 44100.0, 96000.0 })
        for (float room : { 0.2f, 0.5f, 0.8f })
        {
            setUp ({ { "reverbRoomSize", room }, { "reverbDamping", 0.0f }, { "reverbMix", 1.0f } }, sampleRate);
            const auto feedback = room * 0.28 + 0.7;
            // For room 0.5 the feedback is 0.84, which takes about 39.6 trips of 31.2 ms, or 1.24
            // s.
            const auto expected = -3.0 / std::log10 (feedback) * 1378.0 / 44100.0;
            // One and a half times the expected decay plus half a second puts the -25 dB point
            // well inside the response, so cutting it off there hardly affects the fit.
            auto [l, r] = impulse ((int) (sampleRate * (expected * 1.5 + 0.5)));
            EXPECT_NEAR (decayTimeOf (l, sampleRate), expected, 0.2 * expected) << "room " << room << " at " << sampleRate;
        }
}

TEST_F (ReverbTest, WetSignalIsJucesReverbUnfilteredAtTheDefaults)
{
    setUp ({ { "reverbMix", 1.0f }, { "reverbRoomSize", 0.7f }, { "reverbDamping", 0.3f }, { "reverbWidth", 0.6f } });
    juce::Reverb reference;
    juce::Reverb::Parameters p;
    // Reading the values back gives the reference what the parameters hold, not the literals
    // passed to setUp.
    p.roomSize = params.get ("reverbRoomSize");
    p.damping = params.get ("reverbDamping");
    p.width = params.get ("reverbWidth");
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    reference.setParameters (p);
    reference.setSampleRate (rate);

    auto l = reverbNoise (6000, 1), r = reverbNoise (6000, 2);
    auto [wl, wr] = run (l, r);
    // run worked on copies, so l and r still hold the dry input here. The reference then
    // overwrites them, in the same 512-sample split.
    for (size_t done = 0; done < l.size(); done += 512)
    {
        const auto n = (int) std::min ((size_t) 512, l.size() - done);
        reference.processStereo (l.data() + done, r.data() + done, n);
    }
    // Vector equality allows no tolerance; one differing sample fails the test.
    EXPECT_EQ (wl, l);
    EXPECT_EQ (wr, r);
}

TEST_F (ReverbTest, MixFollowsTheEqualPowerLawAndZeroIsBitExact)
{
    const auto l = reverbNoise (5000, 3), r = reverbNoise (5000, 4);
    setUp ({ { "reverbMix", 0.0f }, { "reverbRoomSize", 0.9f } });
    auto [dl, dr] = run (l, r, 100);
    EXPECT_EQ (dl, l);
    EXPECT_EQ (dr, r);

    // Room size stays at 0.9 from the first setUp for both of the next runs. They can be compared
    // only because each starts from a fresh prepare.
    setUp ({ { "reverbMix", 1.0f } });
    auto [wl, wr] = run (l, r);
    setUp ({ { "reverbMix", 0.5f } });
    auto [hl, hr] = run (l, r);
    // At mix 0.5 dry and wet each get sqrt (0.5) = 0.70710678, so the half mix can be predicted
    // from the input and the fully wet run.
    for (size_t i = 0; i < l.size(); i += 41)
    {
        EXPECT_NEAR (hl[i], 0.70710678f * (l[i] + wl[i]), 1.0e-5f) << i;
        EXPECT_NEAR (hr[i], 0.70710678f * (r[i] + wr[i]), 1.0e-5f) << i;
    }

    // A mix change ramps over 20 ms instead of jumping.
    setUp ({ { "reverbMix", 0.0f } });
    // Set after prepare, so the effect meets it as a change while running. At 48 kHz the ramp is
    // 960 samples: index 479 is about half way and 1100 is past the end.
    params.set ("reverbMix", 1.0f);
    std::vector<float> ones (1200, 0.5f);
    auto [ramped, unused] = run (ones, ones, 1200);
    EXPECT_GT (ramped[479], 0.3f) << "dry still in after 10 ms";
    EXPECT_LT (std::abs (ramped[1100]), 0.3f) << "dry gone after 20 ms";
}

TEST_F (ReverbTest, MonoRunsTheFirstChannelOnly)
{
    setUp ({ { "reverbMix", 1.0f } });
    auto x = reverbNoise (3000, 5);
    for (size_t done = 0; done < x.size(); done += 300)
        reverb.processMono (x.data() + done, 300);
    // With the mix at 1 nothing is heard until the shortest comb has gone round, about 1214
    // samples at 48 kHz, so the window must reach well past that.
    EXPECT_GT (energy (x, 1000, 3000), 0.0);
    for (auto s : x)
        ASSERT_TRUE (std::isfinite (s));
}

TEST_F (ReverbTest, SpilloverLetsTheOldTailRingAndOffCutsIt)
{
    for (bool spill : { true, false })
    {
        setUp ({ { "reverbMix", 0.3f }, { "reverbRoomSize", 0.8f }, { "reverbSpillover", spill ? 1.0f : 0.0f } });
        run (reverbNoise (4800, 6), reverbNoise (4800, 7));
        // Read rather than assumed to be 0: prepare keeps the active slot, so the second pass
        // starts where the first one ended.
        const auto old = reverb.getActiveSlot();
        reverb.setActiveSlot ((old + 1) % 6);
        auto [l, r] = silence (9600);
        if (spill)
        {
            EXPECT_GT (energy (l, 0, 4800), 1.0e-3) << "the old tail keeps sounding";
            EXPECT_LT (energy (l, 4800, 9600), energy (l, 0, 4800)) << "and decays";
            EXPECT_TRUE (reverb.isRinging (old));
        }
        else
        {
            // The input is silent and the new slot has heard nothing, so an exact zero is
            // expected, not just a small value.
            EXPECT_EQ (energy (l, 0, 9600) + energy (r, 0, 9600), 0.0) << "the tail is cut at once";
            EXPECT_FALSE (reverb.isRinging (old));
        }
    }
}

TEST_F (ReverbTest, TailsEndAfterTenQuietSecondsKeepSoundingWhenOffAndResumeOnReturn)
{
    setUp ({ { "reverbMix", 1.0f }, { "reverbRoomSize", 0.3f }, { "reverbSpillover", 1.0f } });
    run (reverbNoise (4800, 8), reverbNoise (4800, 9));
    reverb.setActiveSlot (4);
    params.set ("reverbEnabled", 0.0f);
    auto [off, unused] = silence (2400);
    // The new slot is switched off and its input is silent, so this energy can only come from slot
    // 0's tail.
    EXPECT_GT (energy (off, 1200, 2400), 1.0e-4) << "tails are added before the enable switch";

    reverb.setActiveSlot (0);
    params.set ("reverbEnabled", 1.0f);
    auto [back, unused2] = silence (2400);
    EXPECT_GT (energy (back, 0, 2400), 1.0e-6) << "slot A's tail continues as the active path";
    // A slot counts as ringing only while it sounds as a tail; once active again it does not.
    EXPECT_FALSE (reverb.isRinging (0));

    reverb.setActiveSlot (5);
    // Nine seconds cannot contain ten quiet ones, so the tail must still be there. The two further
    // seconds leave about one for the decay to fall below the threshold.
    silence ((int) (9.0 * rate));
    EXPECT_TRUE (reverb.isRinging (0));
    silence ((int) (2.0 * rate));
    EXPECT_FALSE (reverb.isRinging (0)) << "ended after about ten seconds below -60 dBFS";
}

TEST_F (ReverbTest, PrepareKeepsTheCurrentSlotsInstance)
{
    setUp ({ { "reverbSpillover", 1.0f } });
    reverb.setActiveSlot (2);
    reverb.prepare (44100.0, 256, 2);
    EXPECT_EQ (reverb.getActiveSlot(), 2);
    // Slot 2 can start ringing only if prepare left its instance tied to slot 2. No audio is
    // needed for that.
    reverb.setActiveSlot (3);
    EXPECT_EQ (reverb.getActiveSlot(), 3);
    EXPECT_TRUE (reverb.isRinging (2)) << "the next switch is not ignored";
    // Slots run from 0 to 5, and a number outside them leaves the active slot alone.
    reverb.setActiveSlot (9);
    EXPECT_EQ (reverb.getActiveSlot(), 3);
}

TEST (ReverbChecks, PassesTheStandardAudioChecksAndAllocatesNothing)
{
    auto make = []
    {
        auto params = std::make_shared<zu::test::TestParameters>();
        for (auto [id, value] : { std::pair { "reverbEnabled", 1.0f }, { "reverbMix", 0.5f }, { "reverbRoomSize", 0.5f }, { "reverbLPFFreq", 6000.0f }, { "reverbHPFFreq", 100.0f }, { "reverbFilterQ", 2.0f } })
            params->set (id, value);
        // The deleter's capture keeps the parameters alive until after the reverb is deleted,
        // since attach receives only a raw pointer to their tree.
        auto reverb = std::shared_ptr<Reverb> (new Reverb(), [params] (Reverb* r)
                                               { delete r; });
        reverb->attach (&params->tree);
        return zu::test::contractOf (reverb, true);
    };
    zu::test::runStandardAudioChecks (make);

    zu::test::TestParameters params;
    params.set ("reverbEnabled", 1.0f);
    params.set ("reverbSpillover", 1.0f);
    Reverb reverb;
    reverb.attach (&params.tree);
    reverb.prepare (48000.0, 64, 2);
    std::vector<float> l (64, 0.3f), r (64, -0.2f);
    // Created after prepare and the buffers, so that setup allocations stay out of the count.
    zu::test::AllocationCounter counter;
    for (int block = 0; block < 2000; ++block)
    {
        // Switches at blocks 0, 300 and so on up to 1800, asking for slots 0 to 5 and then 0
        // again, so starting tails and returning to a slot are counted too.
        if (block % 300 == 0)
            reverb.setActiveSlot ((block / 300) % 6);
        reverb.processStereo (l.data(), r.data(), 64);
        reverb.processMono (l.data(), 64);
    }
    EXPECT_EQ (counter.count(), 0u);
}

TEST (ReverbTank, MatchesJucesReverbBitForBit)
{
    // The tank replaces juce::Reverb in every slot instance; it must give the same samples through
    // parameter ramps, freeze, a reset, odd block sizes, mono and several rates.
    for (double rate : { 22050.0, 44100.0, 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        juce::Reverb reference;
        zu::dsp::ReverbTank tank;
        juce::Reverb::Parameters p;
        // Both sides must get each change at the same sample, or their ramps would drift apart.
        const auto setBoth = [&]
        {
            reference.setParameters (p);
            tank.setParameters (p);
        };
        p.wetLevel = 1.0f;
        p.dryLevel = 0.0f;
        setBoth();
        reference.setSampleRate (rate);
        tank.setSampleRate (rate);

        auto l = reverbNoise (20000, 11), r = reverbNoise (20000, 12);
        auto tl = l, tr = r;
        // One cycle is 2965 samples, so the 20000 samples take 42 steps, the last cut to 1293.
        const int blocks[] = { 64, 1, 333, 512, 7, 2048 };
        size_t done = 0;
        for (int step = 0; done < l.size(); ++step)
        {
            const auto n = (int) std::min ((size_t) blocks[step % 6], l.size() - done);
            // Lands at sample 398, in the middle of the signal, so the change has to ramp over a
            // filled tank.
            if (step == 3)
            {
                p.roomSize = 0.95f;
                p.damping = 0.1f;
                p.width = 0.3f;
                p.dryLevel = 0.2f;
                setBoth();
            }
            // Freeze holds for steps 6 to 8, samples 2965 to 3362; the other values in p stay as
            // step 3 left them.
            if (step == 6)
            {
                p.freezeMode = 1.0f;
                setBoth();
            }
            if (step == 9)
            {
                p.freezeMode = 0.0f;
                setBoth();
                reference.reset();
                tank.reset();
            }
            // Every fifth step is mono while the sizes repeat every six, so mono meets each block
            // size within 30 steps. The right buffers are left out of both calls and stay
            // comparable.
            if (step % 5 == 4)
            {
                reference.processMono (l.data() + done, n);
                tank.processMono (tl.data() + done, n);
            }
            else
            {
                reference.processStereo (l.data() + done, r.data() + done, n);
                tank.processStereo (tl.data() + done, tr.data() + done, n);
            }
            done += (size_t) n;
        }
        EXPECT_EQ (tl, l);
        EXPECT_EQ (tr, r);
    }
}
