/*
 * Checks the phaser's frequency response, corner mapping, stereo linking, allocation behaviour and
 * output before prepare. Signal tests go through a fixture that binds the effect to a parameter
 * set under the "phaser" prefix, while the corner test calls a static function directly. The
 * response tests freeze the sweep, so a sine's gain depends on stage count, mix and frequency
 * alone.
 */
#include <gtest/gtest.h>

#include "ModFxSignals.h"
#include "SweepEffectFixture.h"
#include "dsp/Phaser.h"
#include "support/AllocationCounter.h"
#include "support/AudioChecks.h"
#include "support/TestParameters.h"

namespace mfx = zu::test::modfx;

namespace
{
struct PhaserFixture : mfx::SweepEffectFixture<zu::dsp::Phaser>
{
    explicit PhaserFixture (mfx::SweepSettings settings = {}, double sampleRate = 48000.0, int block = 64)
        : SweepEffectFixture ("phaser", settings, sampleRate, block) {}

    zu::dsp::Phaser& phaser = effect;
};

// Level in dB of a sine through a phaser with its corner held at `corner` Hz.
double fixedCornerGainDb (int stages, float mix, double frequency, float corner = 1000.0f)
{
    // Equal minimum and maximum leave the sweep no range, so the corner stays put whatever
    // position the oscillator has reached.
    PhaserFixture f ({ { "MinFrequency", corner }, { "MaxFrequency", corner }, { "Stages", (float) stages }, { "Mix", mix } });
    const auto in = mfx::sine (frequency, 48000.0, 24000);
    auto out = in;
    mfx::processMonoInBlocks (f.phaser, out, 64);
    return mfx::gainDb (in, out, 12000);
}
} // namespace

TEST (Phaser, AllPassChainKeepsEveryFrequencyAtUnitGain)
{
    for (int stages : { 2, 7, 12 })
        for (double frequency : { 60.0, 1000.0, 9000.0 })
            EXPECT_NEAR (fixedCornerGainDb (stages, 1.0f, frequency), 0.0, 0.05) << stages << " " << frequency;
}

// At half mix two stages turn the wet signal 180 degrees, giving 0.5 - 0.5 = 0. Four stages turn
// it 360 degrees, giving 0.5 + 0.5 = 1, which is 0 dB.
TEST (Phaser, HalfMixNotchesWhereTheChainTurnsAnOddMultipleOf180Degrees)
{
    // Each stage turns 90 degrees at its corner: two stages cancel there, four add up in phase.
    EXPECT_LT (fixedCornerGainDb (2, 0.5f, 1000.0), -40.0);
    EXPECT_NEAR (fixedCornerGainDb (4, 0.5f, 1000.0), 0.0, 0.05);
    // Far below the corner the stages hardly turn the phase, so dry and wet still add up almost
    // fully.
    EXPECT_GT (fixedCornerGainDb (2, 0.5f, 60.0), -1.0);
}

TEST (Phaser, CornerFollowsThePositionAndStaysBelowNyquist)
{
    struct Row
    {
        float position, minimum, maximum;
        double sampleRate;
        float corner;
    };
    // Expected corners run linearly from minimum to maximum: position 0.5 gives 20 + 0.5 * 21980 =
    // 11010. The ceiling is 0.49 of the sample rate, 0.49 * 44100 = 21609, and the floor is 20 Hz.
    // A minimum above the maximum is kept as a reversed sweep, so position 0 gives 5000.
    const Row rows[] = {
        { 1.0f, 20.0f, 22000.0f, 44100.0, 21609.0f },
        { 1.0f, 20.0f, 22000.0f, 22050.0, 10804.5f },
        { 0.5f, 20.0f, 22000.0f, 96000.0, 11010.0f },
        { 0.0f, 5000.0f, 200.0f, 48000.0, 5000.0f },
        { 1.0f, 5000.0f, 200.0f, 48000.0, 200.0f },
        { 0.0f, 5.0f, 200.0f, 48000.0, 20.0f },
    };
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ (zu::dsp::Phaser::cornerFrequency (row.position, row.minimum, row.maximum, row.sampleRate),
                         row.corner);
}

TEST (Phaser, LinkedSidesAreIdenticalWhateverTheRightRate)
{
    mfx::expectLinkedSidesIdenticalWhateverTheRightRate<PhaserFixture> (20.0f);
}

TEST (Phaser, PassesTheStandardAudioChecksAtItsExtremes)
{
    const std::vector<std::vector<std::pair<const char*, float>>> settings {
        {},
        { { "Feedback", 0.95f }, { "Stages", 12.0f }, { "MinFrequency", 20.0f }, { "MaxFrequency", 22000.0f }, { "Mode", 1.0f }, { "Mix", 1.0f }, { "LeftRate", 66.0f } },
        { { "Feedback", -0.95f }, { "Stages", 2.0f }, { "MinFrequency", 22000.0f }, { "MaxFrequency", 20.0f }, { "Mode", 2.0f }, { "Waveform", 2.0f }, { "RateLinked", 0.0f }, { "RightRate", 0.01f } },
    };
    for (const auto& s : settings)
    {
        // A fresh set per row keeps one row's extremes out of the next. It must outlive the
        // effects made below, which are attached to its tree.
        zu::test::TestParameters params;
        params.set ("phaserEnabled", 1.0f);
        for (const auto& [suffix, value] : s)
            params.set (juce::String ("phaser") + suffix, value);
        zu::test::runStandardAudioChecks ([&]
                                          {
            auto effect = std::make_shared<zu::dsp::Phaser>();
            effect->attach (&params.tree, "phaser");
            return zu::test::contractOf (effect); });
    }
}

TEST (Phaser, ProcessingAllocatesNothingWhileStagesAndModesChange)
{
    PhaserFixture f ({ { "Feedback", 0.7f } });
    // Metering is switched on so that the peak measurement is covered by the allocation count too.
    f.phaser.meteringEnabled = true;
    const auto inLeft = mfx::noise (64, 6), inRight = mfx::noise (64, 7);
    auto left = inLeft, right = inRight;
    for (float stages : { 2.0f, 12.0f, 5.0f })
    {
        for (float mode : { 0.0f, 1.0f, 2.0f })
        {
            f.params.set ("phaserStages", stages);
            f.params.set ("phaserMode", mode);
            f.params.set ("phaserWaveform", mode + 1.0f);
            // Counting starts after the parameter writes, so it covers processing and the buffer
            // refills; those copy between equal sizes and reuse the existing storage.
            zu::test::AllocationCounter counter;
            for (int i = 0; i < 10; ++i)
            {
                left = inLeft;
                right = inRight;
                f.phaser.processStereo (left.data(), right.data(), 64);
                f.phaser.processMono (left.data(), 64);
            }
            EXPECT_EQ (counter.count(), 0u) << stages << " " << mode;
        }
    }
    // A peak above zero proves that the metering path really ran.
    EXPECT_GT (f.phaser.outputPeak.load(), 0.0f);
}

TEST (Phaser, ProcessingBeforePrepareLeavesTheBlockUntouched)
{
    zu::test::TestParameters params;
    params.set ("phaserEnabled", 1.0f);
    zu::dsp::Phaser phaser;
    phaser.attach (&params.tree, "phaser");
    auto left = mfx::noise (64, 8), right = mfx::noise (64, 9);
    const auto inLeft = left, inRight = right;
    // No prepare call comes before this, although the effect is enabled and attached.
    phaser.processStereo (left.data(), right.data(), 64);
    EXPECT_EQ (left, inLeft);
    EXPECT_EQ (right, inRight);
}
