/*
 * Checks the flanger's delay lines, mix, feedback, sweep and metering from outside, by what comes
 * out for impulses and noise. A fixture builds a ready flanger from parameter suffixes such as
 * "Mix" or "MaxDelay", and helpers run the signals through it in place, block by block. Tests that
 * need a flanger in another state, such as one that was never prepared, attach one to their own
 * parameters instead.
 */
#include <gtest/gtest.h>

#include "ModFxSignals.h"
#include "SweepEffectFixture.h"
#include "dsp/Flanger.h"
#include "support/AllocationCounter.h"
#include "support/AudioChecks.h"
#include "support/TestParameters.h"

namespace mfx = zu::test::modfx;

namespace
{
// The base class builds the effect before the reference below binds to it, so the tests can use
// the short name from the start.
struct FlangerFixture : mfx::SweepEffectFixture<zu::dsp::Flanger>
{
    explicit FlangerFixture (mfx::SweepSettings settings = {}, double sampleRate = 48000.0, int block = 64)
        : SweepEffectFixture ("flanger", settings, sampleRate, block) {}

    zu::dsp::Flanger& flanger = effect;
};
} // namespace

TEST (Flanger, LineHolds66MillisecondsPlusOneSampleAtEachRate)
{
    // Each length is the rate times 0.066, rounded up to a whole sample: 22050 gives 1455.3 and so
    // 1456, while 48000 gives 3168 exactly.
    const std::pair<double, int> rows[] = { { 22050.0, 1456 }, { 44100.0, 2911 }, { 48000.0, 3168 }, { 96000.0, 6336 }, { 192000.0, 12672 } };
    for (auto [rate, length] : rows)
    {
        FlangerFixture f ({}, rate);
        EXPECT_EQ (f.flanger.getDelayLineLength(), length) << rate;
    }
}

TEST (Flanger, MixZeroPassesTheInputExactlyInEveryMode)
{
    for (float mode : { 0.0f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (mode);
        FlangerFixture f ({ { "Mix", 0.0f }, { "Feedback", 0.9f }, { "Mode", mode }, { "MaxDelay", 20.0f } });
        // Each signal has its own seed, so a sample that leaked from one side or pass into another
        // would show.
        auto left = mfx::noise (9600, 1), right = mfx::noise (9600, 2), mono = mfx::noise (9600, 3);
        const auto inLeft = left, inRight = right, inMono = mono;
        mfx::processStereoInBlocks (f.flanger, left, right, 64);
        EXPECT_EQ (left, inLeft);
        EXPECT_EQ (right, inRight);
        mfx::processMonoInBlocks (f.flanger, mono, 64);
        EXPECT_EQ (mono, inMono);
    }
}

TEST (Flanger, FixedDelayComesOutThatManySamplesLaterWithFeedbackEchoes)
{
    // 2 ms at 48 kHz = 96 samples; the fed-back copy returns 96 samples after that.
    FlangerFixture f ({ { "MinDelay", 2.0f }, { "MaxDelay", 2.0f }, { "Mix", 1.0f }, { "Feedback", 0.5f } });
    auto left = mfx::impulse (400), right = mfx::impulse (400);
    mfx::processStereoInBlocks (f.flanger, left, right, 64);
    for (size_t i = 0; i < left.size(); ++i)
    {
        // Equal minimum and maximum delays hold the sweep still, and full mix drops the dry
        // impulse at 0. What remains is 1 at sample 96, 0.5 at 192, 0.25 at 288 and 0.125 at 384.
        const float expected = i > 0 && i % 96 == 0 ? std::pow (0.5f, (float) (i / 96 - 1)) : 0.0f;
        ASSERT_NEAR (left[i], expected, 1.0e-4f) << i;
        ASSERT_NEAR (right[i], expected, 1.0e-4f) << i;
    }
}

TEST (Flanger, DelaysUnderOneSampleNeverReadAudioOneLineOld)
{
    // A zero delay used to read the slot about to be overwritten, so the impulse came back one
    // whole line later; now the shortest delay is one sample.
    for (float delay : { 0.0f, 0.01f })
    {
        SCOPED_TRACE (delay);
        FlangerFixture f ({ { "MinDelay", delay }, { "MaxDelay", delay }, { "Mix", 1.0f } });
        const auto length = f.flanger.getDelayLineLength();
        // Three line lengths, so that an impulse coming back one line late would still fall inside
        // the signal.
        auto samples = mfx::impulse (3 * length);
        mfx::processMonoInBlocks (f.flanger, samples, 64);
        EXPECT_NEAR (samples[1], 1.0f, 1.0e-6f);
        // With the one expected sample cleared, everything else has to be exactly zero.
        samples[1] = 0.0f;
        EXPECT_EQ (mfx::peak (samples), 0.0f);
    }
}

TEST (Flanger, LinkedSidesAreIdenticalWhateverTheRightRate)
{
    mfx::expectLinkedSidesIdenticalWhateverTheRightRate<FlangerFixture> (7.0f);
}

TEST (Flanger, MonoIgnoresTheRightRate)
{
    // The link is off in both, so the right rate is in force and would make the outputs differ if
    // the mono path used it.
    FlangerFixture slow ({ { "RightRate", 0.1f }, { "RateLinked", 0.0f } });
    FlangerFixture fast ({ { "RightRate", 9.0f }, { "RateLinked", 0.0f } });
    auto a = mfx::noise (24000, 5), b = a;
    mfx::processMonoInBlocks (slow.flanger, a, 100);
    mfx::processMonoInBlocks (fast.flanger, b, 100);
    EXPECT_EQ (a, b);
}

TEST (Flanger, PassesTheStandardAudioChecksAtItsExtremes)
{
    // The empty set runs the defaults. The third set puts the maximum delay below the minimum, and
    // the last one sweeps up to the full 66 ms of the line.
    const std::vector<std::vector<std::pair<const char*, float>>> settings {
        {},
        { { "Feedback", 0.95f }, { "MinDelay", 0.0f }, { "Mode", 1.0f }, { "Mix", 1.0f } },
        { { "Feedback", -0.95f }, { "MaxDelay", 0.0f }, { "MinDelay", 5.0f }, { "Mode", 2.0f }, { "Waveform", 3.0f }, { "LeftRate", 10.0f }, { "RateLinked", 0.0f } },
        { { "Feedback", 0.6f }, { "MaxDelay", 66.0f }, { "Waveform", 2.0f }, { "LeftRate", 10.0f } },
    };
    for (const auto& s : settings)
    {
        zu::test::TestParameters params;
        params.set ("flangerEnabled", 1.0f);
        for (const auto& [suffix, value] : s)
            params.set (juce::String ("flanger") + suffix, value);
        zu::test::runStandardAudioChecks ([&]
                                          {
            // Each call builds a new effect, while the parameters it is attached to live outside
            // the lambda and outlast it.
            auto effect = std::make_shared<zu::dsp::Flanger>();
            effect->attach (&params.tree, "flanger");
            return zu::test::contractOf (effect); });
    }
}

TEST (Flanger, ProcessingAllocatesNothingInAnyMode)
{
    FlangerFixture f ({ { "MaxDelay", 66.0f }, { "Feedback", 0.7f } });
    f.flanger.meteringEnabled = true;
    const auto inLeft = mfx::noise (64, 6), inRight = mfx::noise (64, 7);
    // Sized before counting starts, so the refills in the loop reuse this storage and add no
    // allocations of their own.
    auto left = inLeft, right = inRight;
    for (float mode : { 0.0f, 1.0f, 2.0f })
    {
        f.params.set ("flangerMode", mode);
        f.params.set ("flangerWaveform", mode + 1.0f);
        zu::test::AllocationCounter counter;
        for (int i = 0; i < 20; ++i)
        {
            left = inLeft;
            right = inRight;
            f.flanger.processStereo (left.data(), right.data(), 64);
            f.flanger.processMono (left.data(), 64);
        }
        EXPECT_EQ (counter.count(), 0u) << mode;
    }
    // Shows that the meters were really running while the allocations were counted.
    EXPECT_GT (f.flanger.inputPeak.load(), 0.0f);
    EXPECT_GT (f.flanger.outputPeak.load(), 0.0f);
}

TEST (Flanger, MetersFinitePeaksAndKeepsNonFiniteInputOutOfItsLines)
{
    FlangerFixture f ({ { "Feedback", 0.9f } });
    f.flanger.meteringEnabled = true;
    std::vector<float> left (64, 0.25f), right (64, -0.5f);
    f.flanger.processStereo (left.data(), right.data(), 64);
    // The peak is the largest magnitude of both sides: 0.5 from the right's -0.5, not 0.25 from
    // the left.
    EXPECT_FLOAT_EQ (f.flanger.inputPeak.load(), 0.5f);

    left.assign (64, std::numeric_limits<float>::infinity());
    right.assign (64, std::numeric_limits<float>::quiet_NaN());
    f.flanger.processStereo (left.data(), right.data(), 64);
    EXPECT_FLOAT_EQ (f.flanger.inputPeak.load(), 0.5f);

    // At a feedback of 0.9 a stored infinity or NaN would keep coming round. 9600 samples pass
    // through the 3168-sample line about three times, so each slot is read again.
    auto later = mfx::noise (9600, 9), laterRight = mfx::noise (9600, 10);
    mfx::processStereoInBlocks (f.flanger, later, laterRight, 64);
    EXPECT_TRUE (mfx::allFinite (later));
    EXPECT_TRUE (mfx::allFinite (laterRight));
}

TEST (Flanger, ProcessingBeforePrepareLeavesTheBlockUntouched)
{
    zu::test::TestParameters params;
    params.set ("flangerEnabled", 1.0f);
    zu::dsp::Flanger flanger;
    flanger.attach (&params.tree, "flanger");
    auto samples = mfx::noise (64, 8);
    const auto input = samples;
    // Attached and enabled but without prepare, so the input has to come back bit for bit.
    flanger.processMono (samples.data(), 64);
    EXPECT_EQ (samples, input);
}
