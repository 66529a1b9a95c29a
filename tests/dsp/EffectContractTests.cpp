/*
 * Tests the wrapper that effects run their blocks through, and the four-at-a-time scans for peaks
 * and non-finite samples. The wrapper tests set the enable and metering flags, preload the meters,
 * and pass a small block with a doubling body through runOnce; what the body saw and what the
 * meters then hold reveals which steps ran and in which order. The scan test uses the
 * sample-by-sample guards as its reference and compares bit patterns over many lengths, offsets
 * and special values.
 */
#include <gtest/gtest.h>

#include "dsp/EffectContract.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using zu::dsp::EffectContract;

namespace
{
constexpr float infinity = std::numeric_limits<float>::infinity();

// Runs one settled block through the wrapper with a body that doubles the samples and records
// whether it ran and whether it met a non-finite sample.
struct BlockRun
{
    // Both flags start false, so a body that is skipped reports that it neither ran nor saw
    // anything.
    bool bodyRan = false;
    bool bodySawNonFinite = false;
    std::vector<float> left, right;
};

// The vectors are taken by value, so the caller's data stays untouched. The body works on these
// same vectors through its capture, and therefore sees whatever the wrapper has already changed in
// place.
BlockRun runOnce (EffectContract& contract, EffectContract::BlockSteps steps, std::vector<float> left, std::vector<float> right)
{
    BlockRun run;
    const auto n = (int) left.size();
    // Callers must set enabled before this point: the crossfade is prepared with the state it
    // finds, so the block runs fully on or fully off rather than in the middle of a fade.
    contract.enableCrossfade.prepare (n);
    // An empty right vector stands for mono and is passed as a null pointer; the body's loop over
    // that vector then simply does nothing.
    contract.runBlock (left.data(), right.empty() ? nullptr : right.data(), n, steps, [&]
                       {
        run.bodyRan = true;
        for (auto* channel : { &left, &right })
            for (auto& x : *channel)
            {
                run.bodySawNonFinite |= zu::dsp::SignalGuards::isNonFinite (x);
                x *= 2.0f;
            } });
    run.left = left;
    run.right = right;
    return run;
}
} // namespace

TEST (EffectContract, BlockStepsMeterScrubAndSkipAsAsked)
{
    struct Case
    {
        const char* name;
        EffectContract::BlockSteps steps;
        bool enabled, metering;
        float expectedInputPeak, expectedOutputPeak;
        bool bodyRuns, bodySeesNonFinite;
    };

    // The left input holds an infinity: a block peak that is not finite never reaches a meter.
    const Case cases[] {
        { "defaults: raw peak kept out, body scrubbed", {}, true, true, -1.0f, 1.0f, true, false },
        { "metering off leaves the meters", {}, true, false, -1.0f, -1.0f, true, false },
        { "no scrub lets the body see it", { true, false, false, false }, true, true, -1.0f, -1.0f, true, true },
        { "scrubbed input metered", { true, true, false, true }, true, true, 0.5f, 1.0f, true, false },
        // An effect that does not run shows nothing, rather than freezing at its last block.
        { "switched off skips the body and reads zero", {}, false, true, 0.0f, 0.0f, false, false },
        { "switched off but asked to run", { true, true, true, false }, false, true, -1.0f, 1.0f, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EffectContract contract;
        contract.enableCrossfade.enabled = c.enabled;
        contract.meteringEnabled = c.metering;
        // A real peak is never negative, so -1 marks a meter that was not written. That separates
        // a meter left alone from one deliberately set to zero when the effect is off.
        contract.inputPeak = -1.0f;
        contract.outputPeak = -1.0f;

        const auto run = runOnce (contract, c.steps, { 0.25f, -0.5f, infinity, 0.1f }, { 0.1f, 0.2f, 0.3f, 0.4f });
        EXPECT_EQ (run.bodyRan, c.bodyRuns);
        EXPECT_EQ (run.bodySawNonFinite, c.bodySeesNonFinite);
        EXPECT_FLOAT_EQ (contract.inputPeak.load(), c.expectedInputPeak);
        EXPECT_FLOAT_EQ (contract.outputPeak.load(), c.expectedOutputPeak);
    }
}

TEST (EffectContract, MonoBlocksPassANullRightChannel)
{
    EffectContract contract;
    contract.enableCrossfade.enabled = true;
    contract.meteringEnabled = true;
    const auto run = runOnce (contract, {}, { 0.25f, -0.75f }, {});
    // Both peaks come from the left channel alone: 0.75 before the body and 1.5 after it. The full
    // doubling also shows that the first block is not faded in.
    EXPECT_TRUE (run.bodyRan);
    EXPECT_FLOAT_EQ (run.left[1], -1.5f);
    EXPECT_FLOAT_EQ (contract.inputPeak.load(), 0.75f);
    EXPECT_FLOAT_EQ (contract.outputPeak.load(), 1.5f);
}

TEST (EffectContract, EachEffectKeepsItsOwnMeteringDefault)
{
    EXPECT_FALSE (EffectContract().meteringEnabled.load());
    EXPECT_TRUE (EffectContract (true).meteringEnabled.load());
}

// The block passes run four samples at a time; they must give the sample-by-sample guards' bits for
// every length and alignment, with NaNs, infinities, signed zeros and denormals anywhere.
TEST (BlockScan, AgreesBitForBitWithTheSampleBySampleGuards)
{
    using zu::dsp::BlockScan;
    using zu::dsp::SignalGuards;
    // 1e-40 is below the smallest normal float and so is a denormal. The last two values lie
    // outside the -1 to 1 range of the random filler, so wherever they land they decide the peak,
    // once through a negative sample and once through a positive one.
    const float specials[] { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(), infinity, -infinity, -0.0f, 1.0e-40f, -3.5f, 7.0f };
    // Comparing floats with == would reject equal NaNs and accept -0.0 for 0.0. Comparing the raw
    // bits avoids both.
    const auto bitsOf = [] (const std::vector<float>& v)
    {
        std::vector<uint32_t> bits (v.size());
        std::memcpy (bits.data(), v.data(), v.size() * sizeof (float));
        return bits;
    };

    juce::Random random (3);
    // Lengths up to 21 cover no group, up to five full groups of four, and each possible tail of
    // one to three samples. The four offsets move the start through each position within a group
    // of four, and special -1 means a block of ordinary values only.
    for (int length = 0; length <= 21; ++length)
        for (int offset = 0; offset < 4; ++offset)
            for (int special = -1; special < (int) std::size (specials); ++special)
            {
                SCOPED_TRACE (testing::Message() << "length " << length << " offset " << offset << " special " << special);
                std::vector<float> storage ((size_t) (length + offset));
                for (auto& x : storage)
                    x = random.nextFloat() * 2.0f - 1.0f;
                // An empty block has no position to choose, and nextInt needs a range greater than
                // zero, so the length is checked first.
                if (special >= 0 && length > 0)
                    storage[(size_t) (offset + random.nextInt (length))] = specials[special];
                const std::vector<float> input (storage.begin() + offset, storage.end());

                auto expected = input;
                SignalGuards::scrubNonFinite (expected.data(), length);
                const auto found = std::any_of (input.begin(), input.end(), SignalGuards::isNonFinite);
                // The peak is taken both before and after scrubbing, because the scans offer
                // either one and the two can differ when the block holds a non-finite sample.
                const auto peakBefore = SignalGuards::peakOf (input.data(), length);
                const auto peakAfter = SignalGuards::peakOf (expected.data(), length);

                EXPECT_EQ (std::bit_cast<uint32_t> (BlockScan::peak (input.data(), length)), std::bit_cast<uint32_t> (peakBefore));

                // The scans write in place, so each one starts from a new copy of storage; reusing
                // the previous result would hand it a block that has already been scrubbed.
                auto scrubbed = storage;
                EXPECT_EQ (BlockScan::scrub (scrubbed.data() + offset, length), found);
                EXPECT_EQ (bitsOf ({ scrubbed.begin() + offset, scrubbed.end() }), bitsOf (expected));

                scrubbed = storage;
                // With the second template flag false the returned peak is that of the raw
                // samples, even though the same pass scrubs them.
                const auto before = BlockScan::scrubWithPeak<true, false> (scrubbed.data() + offset, length);
                EXPECT_EQ (std::bit_cast<uint32_t> (before.peak), std::bit_cast<uint32_t> (peakBefore));
                EXPECT_EQ (bitsOf ({ scrubbed.begin() + offset, scrubbed.end() }), bitsOf (expected));

                scrubbed = storage;
                // With the flag true the peak is that of the scrubbed samples, and the result also
                // reports whether anything had to be replaced.
                const auto after = BlockScan::scrubWithPeak<true, true> (scrubbed.data() + offset, length);
                EXPECT_EQ (std::bit_cast<uint32_t> (after.peak), std::bit_cast<uint32_t> (peakAfter));
                EXPECT_EQ (after.found, found);
            }
}
