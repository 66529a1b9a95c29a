/*
 * Tests the tremolo by its gain, its bit-exact bypass at depth 0 and its behaviour on the audio
 * thread. The fixture sets the parameters first, then attaches and prepares the effect, and
 * gains() feeds it ones so that the output is the gain curve itself. The standard audio checks
 * build their own effects through a factory instead, on parameters that outlive them.
 */
#include <gtest/gtest.h>

#include "ModFxSignals.h"
#include "dsp/Tremolo.h"
#include "support/AllocationCounter.h"
#include "support/AudioChecks.h"
#include "support/TestParameters.h"

namespace mfx = zu::test::modfx;

namespace
{
struct TremoloFixture
{
    explicit TremoloFixture (std::initializer_list<std::pair<const char*, float>> settings = {})
    {
        params.set ("tremoloEnabled", 1.0f);
        for (const auto& [id, value] : settings)
            params.set (id, value);
        tremolo.attach (&params.tree);
        tremolo.prepare (48000.0, 64);
    }

    // The gains of both sides over `numSamples`, seen through a constant input of 1.
    std::pair<std::vector<float>, std::vector<float>> gains (int numSamples)
    {
        std::vector<float> left ((size_t) numSamples, 1.0f), right ((size_t) numSamples, 1.0f);
        mfx::processStereoInBlocks (tremolo, left, right, 64);
        return { left, right };
    }

    // Declared before the tremolo, so it is destroyed after it and the attached tree outlives the
    // effect.
    zu::test::TestParameters params;
    zu::dsp::Tremolo tremolo;
};

// 0.005 x 48000 = 240 samples, so a full swing from 0 to 1 moves by at most 1 / 240, about 0.0042,
// per sample.
constexpr int gainSteps = 240; // 5 ms at 48 kHz
} // namespace

TEST (Tremolo, DepthZeroPassesTheSignalUnchangedWithEveryWaveform)
{
    for (float waveform : { 0.0f, 1.0f, 2.0f })
    {
        // Unlinked rates let the right side run on its own LFO, so both sides have to be exact at
        // depth 0.
        TremoloFixture f ({ { "tremoloDepth", 0.0f }, { "tremoloWaveform", waveform }, { "tremoloRateLinked", 0.0f } });
        auto left = mfx::noise (9600, 1), right = mfx::noise (9600, 2), mono = mfx::noise (9600, 3);
        const auto inLeft = left, inRight = right, inMono = mono;
        mfx::processStereoInBlocks (f.tremolo, left, right, 64);
        mfx::processMonoInBlocks (f.tremolo, mono, 64);
        EXPECT_EQ (left, inLeft) << waveform;
        EXPECT_EQ (right, inRight) << waveform;
        EXPECT_EQ (mono, inMono) << waveform;
    }
}

TEST (Tremolo, FullDepthSineSwingsBetweenSilenceAndUnityAtItsRate)
{
    TremoloFixture f ({ { "tremoloDepth", 1.0f }, { "tremoloLeftRate", 5.0f } });
    const auto [left, right] = f.gains (48000);

    // At phase 0 the LFO gives sin (-pi), so the first target is 0.5 and the gain starts at 1.
    EXPECT_NEAR (left[0], 1.0f - 0.5f / gainSteps, 1.0e-4f);

    int troughs = 0;
    // The strict comparison on the left and the loose one on the right count a flat bottom once,
    // at its first sample.
    for (size_t i = 1; i + 1 < left.size(); ++i)
        if (left[i] < left[i - 1] && left[i] <= left[i + 1] && left[i] < 0.1f)
            ++troughs;
    // 48000 samples are one second, and 5 Hz gives one trough per cycle.
    EXPECT_EQ (troughs, 5);
    EXPECT_LT (*std::min_element (left.begin(), left.end()), 0.01f);
    // The gain starts near 1, so the first 1000 samples are skipped; otherwise the start alone
    // would pass this check.
    EXPECT_GT (*std::max_element (left.begin() + 1000, left.end()), 0.99f);
}

TEST (Tremolo, FullDepthSquareSwitchesWithoutClicks)
{
    TremoloFixture f ({ { "tremoloDepth", 1.0f }, { "tremoloWaveform", 2.0f }, { "tremoloLeftRate", 10.0f } });
    const auto [left, right] = f.gains (48000);
    float largestStep = 0.0f;
    for (size_t i = 1; i < left.size(); ++i)
        largestStep = std::max (largestStep, std::abs (left[i] - left[i - 1]));
    // An unsmoothed square would jump by 1 in a single sample. The small margin covers float
    // rounding.
    EXPECT_LE (largestStep, 1.0f / gainSteps + 1.0e-5f);
    EXPECT_LT (*std::min_element (left.begin(), left.end()), 1.0e-3f);
    EXPECT_GT (*std::max_element (left.begin(), left.end()), 0.999f);
}

TEST (Tremolo, LinkedRightTakesTheLeftGainWhateverItsRate)
{
    // The link parameter is not set here, so this half relies on the rates being linked by
    // default.
    TremoloFixture linked ({ { "tremoloDepth", 1.0f }, { "tremoloLeftRate", 2.0f }, { "tremoloRightRate", 13.0f } });
    const auto [left, right] = linked.gains (24000);
    EXPECT_EQ (left, right);

    // Changed on the running effect without another prepare, so the 13 Hz rate has to take over
    // live.
    linked.params.set ("tremoloRateLinked", 0.0f);
    const auto [laterLeft, laterRight] = linked.gains (24000);
    EXPECT_NE (laterLeft, laterRight);
}

TEST (Tremolo, PassesTheStandardAudioChecks)
{
    for (float waveform : { 0.0f, 1.0f, 2.0f })
    {
        zu::test::TestParameters params;
        params.set ("tremoloEnabled", 1.0f);
        params.set ("tremoloDepth", 1.0f);
        params.set ("tremoloWaveform", waveform);
        params.set ("tremoloRateLinked", 0.0f);
        params.set ("tremoloRightRate", 20.0f);
        zu::test::runStandardAudioChecks ([&]
                                          {
            auto effect = std::make_shared<zu::dsp::Tremolo>();
            effect->attach (&params.tree);
            return zu::test::contractOf (effect); });
    }
}

TEST (Tremolo, ShapeSwitchesOnTheAudioThreadAllocateNothing)
{
    TremoloFixture f;
    f.tremolo.meteringEnabled = true;
    const auto input = mfx::noise (64, 5);
    auto left = input, right = input;
    for (float waveform : { 1.0f, 2.0f, 0.0f })
    {
        // Set before the counter exists, so allocations made by the parameter change itself are
        // not counted.
        f.params.set ("tremoloWaveform", waveform);
        zu::test::AllocationCounter counter;
        for (int i = 0; i < 10; ++i)
        {
            // The effect works in place, so the input is restored each time. The sizes match, so
            // the copy reuses the storage and does not disturb the count.
            left = input;
            right = input;
            f.tremolo.processStereo (left.data(), right.data(), 64);
            f.tremolo.processMono (left.data(), 64);
        }
        EXPECT_EQ (counter.count(), 0u) << waveform;
    }
    // Shows that the metering branch really ran while allocations were counted.
    EXPECT_GT (f.tremolo.outputPeak.load(), 0.0f);
}
