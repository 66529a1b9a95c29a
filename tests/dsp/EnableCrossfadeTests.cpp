/*
 * Checks the 256-sample ramp that switches an effect on and off, first on its own and then inside
 * a tremolo. A helper feeds the crossfade zeros before beginBlock and ones before endBlock, so
 * what comes out is the ramp itself and can be compared with exact fractions of 256. The order of
 * prepare and enabled sets the starting point: enabling after prepare starts a fade from 0,
 * enabling before it starts fully on. The last two tests flip the enable parameter of a real
 * effect instead.
 */
#include <gtest/gtest.h>

#include "dsp/EnableCrossfade.h"
#include "dsp/Tremolo.h"
#include "support/AllocationCounter.h"
#include "support/AudioChecks.h"
#include "support/TestParameters.h"

using zu::dsp::EnableCrossfade;

namespace
{
// Runs a crossfade over a block whose "processed" signal is 1 and dry signal 0, so each output
// sample is the mix at that sample.
std::vector<float> mixesOverBlocks (EnableCrossfade& fade, int total, int block)
{
    std::vector<float> out;
    std::vector<float> data ((size_t) block);
    // Runs whole blocks only, so the result can be longer than total: 1024 in blocks of 100 gives
    // 11 blocks and 1100 samples.
    for (int done = 0; done < total; done += block)
    {
        std::fill (data.begin(), data.end(), 0.0f);
        // False means there is nothing to blend, so endBlock is not called and the zeros stand for
        // a fully dry block.
        if (! fade.beginBlock (data.data(), block, nullptr))
        {
            out.insert (out.end(), data.begin(), data.end());
            continue;
        }
        std::fill (data.begin(), data.end(), 1.0f);
        fade.endBlock (data.data(), block, nullptr);
        out.insert (out.end(), data.begin(), data.end());
    }
    return out;
}
} // namespace

TEST (EnableCrossfade, EnablingFadesInOver256SamplesAtEveryBlockSize)
{
    for (int block : { 1, 64, 100, 512 })
    {
        SCOPED_TRACE (block);
        EnableCrossfade fade;
        fade.prepare (block);
        fade.enabled = true;
        const auto mix = mixesOverBlocks (fade, 1024, block);
        EXPECT_FLOAT_EQ (mix[0], 0.0f);
        EXPECT_FLOAT_EQ (mix[128], 0.5f);
        EXPECT_FLOAT_EQ (mix[255], 255.0f / 256.0f);
        for (size_t i = 256; i < mix.size(); ++i)
            ASSERT_FLOAT_EQ (mix[i], 1.0f) << i;
    }
}

TEST (EnableCrossfade, DisablingMidRampReversesAndThenBypasses)
{
    EnableCrossfade fade;
    fade.prepare (64);
    fade.enabled = true;
    mixesOverBlocks (fade, 128, 64); // mix reaches 0.5
    fade.enabled = false;
    const auto mix = mixesOverBlocks (fade, 256, 64);
    EXPECT_FLOAT_EQ (mix[0], 0.5f);
    // 127 steps down from 0.5 leave 1/256; the next sample is the first at 0.
    EXPECT_FLOAT_EQ (mix[127], 0.5f - 127.0f / 256.0f);
    EXPECT_FALSE (fade.active);
    for (size_t i = 128; i < mix.size(); ++i)
        ASSERT_FLOAT_EQ (mix[i], 0.0f) << i;
}

TEST (EnableCrossfade, RestartFadesOutAndBackInButOnlyWhenSteadyOn)
{
    EnableCrossfade fade;
    fade.enabled = true;
    fade.prepare (512);
    fade.restartRequested = true;
    // The fade-out takes samples 0 to 255, sample 256 is silent, and the way back up reaches 1 at
    // sample 512.
    const auto mix = mixesOverBlocks (fade, 1024, 512);
    EXPECT_FLOAT_EQ (mix[0], 1.0f);
    EXPECT_FLOAT_EQ (mix[255], 1.0f / 256.0f);
    EXPECT_FLOAT_EQ (mix[256], 0.0f);
    EXPECT_FLOAT_EQ (mix[512], 1.0f);

    EnableCrossfade off;
    off.prepare (64);
    off.restartRequested = true;
    mixesOverBlocks (off, 64, 64);
    // With the effect off there is nothing to fade, so the request is consumed without leaving a
    // restart waiting.
    EXPECT_FALSE (off.restartPending);
    EXPECT_FALSE (off.restartRequested.load());
}

// The crossfade as an effect runs it: the tremolo, switched on and off between blocks so that the
// ramps run inside the checks.
TEST (EnableCrossfade, AnEffectThatRampsItPassesTheStandardAudioChecks)
{
    zu::test::TestParameters params;
    params.set ("tremoloEnabled", 1.0f);
    zu::test::runStandardAudioChecks ([&]
                                      {
        auto effect = std::make_shared<zu::dsp::Tremolo>();
        effect->attach (&params.tree);
        return zu::test::contractOf (effect); });
}

TEST (EnableCrossfade, RampsInsideAnEffectAllocateNothing)
{
    zu::test::TestParameters params;
    params.set ("tremoloEnabled", 1.0f);
    zu::dsp::Tremolo effect;
    effect.attach (&params.tree);
    effect.prepare (48000.0, 512);
    std::vector<float> l (512, 0.1f), r (512, 0.1f);
    size_t allocations = 0;
    for (int i = 0; i < 10; ++i)
    {
        params.set ("tremoloEnabled", i % 2 == 0 ? 0.0f : 1.0f); // the store's own work may allocate
        // Made after the parameter change, so that it counts the processing alone.
        zu::test::AllocationCounter counter;
        effect.processStereo (l.data(), r.data(), 512);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0u);
}
