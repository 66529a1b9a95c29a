/*
 * Drives the effect chain on its own, with no processor around it, by calling its stages on small
 * buffers and then reading its fields directly. Tests that need parameters bind the chain to a
 * TestParameters tree before they prepare it, and later parameter changes reach the effects
 * through that binding. Work that the chain leaves to the message thread runs when a test pumps
 * messages between blocks. The meter tests share one tone helper and visit the effects through
 * forEachEffect, whose callbacks are generic because the effects have different types.
 */
#include <gtest/gtest.h>

#include "core/EffectChain.h"
#include "core/ParameterIds.h"
#include "support/MessagePump.h"
#include "support/TestParameters.h"

using zu::dsp::EffectChain;

TEST (EffectChain, ScrubReplacesEveryNonFiniteSampleAndSaysSo)
{
    juce::AudioBuffer<float> buffer (2, 4);
    // The two bad samples sit between finite ones, so the test also shows that their neighbours
    // keep their values.
    const float left[] = { 1.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), 0.5f };
    for (int i = 0; i < 4; ++i)
    {
        buffer.setSample (0, i, left[i]);
        buffer.setSample (1, i, 0.25f);
    }
    EXPECT_TRUE (EffectChain::scrubNonFinite (buffer, 2, 4));
    EXPECT_EQ (buffer.getSample (0, 1), 0.0f);
    // Negative zero compares equal to 0.0f, so the sign bit is checked apart: the replacement for
    // minus infinity must not keep its sign.
    EXPECT_FALSE (std::signbit (buffer.getSample (0, 2)));
    EXPECT_EQ (buffer.getSample (0, 3), 0.5f);
    // A second pass over the same buffer finds nothing left to replace, which also covers the
    // false return.
    EXPECT_FALSE (EffectChain::scrubNonFinite (buffer, 2, 4));
}

TEST (EffectChain, AdvancedLooperSendIsAddedToTheNextBlockOnly)
{
    EffectChain chain;
    chain.prepare (48000.0, 64);
    chain.tapBuffer.clear();
    // Only channel 0 is filled, so the zero expected in channel 1 below shows that the channels
    // stay apart.
    for (int i = 0; i < 64; ++i)
        chain.tapBuffer.setSample (0, i, 1.0f);
    chain.tapLength = 64;
    chain.tapPending = true;

    juce::AudioBuffer<float> next (2, 32);
    next.clear();
    chain.injectTapBuffer (next, 2, 32);
    EXPECT_EQ (next.getSample (0, 31), 1.0f) << "a shorter block takes only its own length";
    EXPECT_EQ (next.getSample (1, 0), 0.0f);

    // The tap held 64 samples and the first block took 32. The other 32 are dropped, not carried
    // into this block.
    juce::AudioBuffer<float> after (2, 32);
    after.clear();
    chain.injectTapBuffer (after, 2, 32);
    EXPECT_EQ (after.getMagnitude (0, 32), 0.0f) << "one send is injected once";
}

TEST (EffectChain, ToneStageTransitionRunsItsActionWhileSilentThenFadesBackIn)
{
    zu::test::TestParameters params;
    EffectChain chain;
    chain.bindParameters (&params.tree);
    chain.prepare (48000.0, 512);

    int actions = 0;
    EXPECT_TRUE (chain.startTransition ([&]
                                        { ++actions; }));
    // A transition is already under way, so this one is refused and its action is discarded: the
    // count below stays at 1.
    EXPECT_FALSE (chain.startTransition ([&]
                                         { ++actions; }));

    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 6; ++block)
    {
        // The stage works in place, so the input is filled again each round. Otherwise a silenced
        // block would become the next block's input and the return of the signal could not be
        // seen.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 512);
        chain.processToneStage (buffer, 2, 512);
        const bool silent = block == 1 || block == 2; // the two blocks after the action
        // Comparing two booleans checks both directions: blocks 1 and 2 must be exactly zero, and
        // blocks 0, 3, 4 and 5 must not be.
        EXPECT_EQ (buffer.getMagnitude (0, 512) == 0.0f, silent) << "block " << block;
        zu::test::pumpMessages();
    }
    EXPECT_EQ (actions, 1);
    EXPECT_TRUE (chain.toneEntryFade.isIdle());
    EXPECT_TRUE (chain.toneExitFade.isIdle());
    // By the last block the fade-in has ended, so a sample of 1.0 comes out unchanged.
    EXPECT_EQ (buffer.getSample (1, 511), 1.0f);
}

TEST (EffectChain, EveryEffectBindsOnlyIDsTheLayoutHolds)
{
    zu::test::TestParameters params;
    EffectChain chain;
    const auto result = chain.bindParameters (&params.tree);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

    int effects = 0, boundIDs = 0;
    chain.forEachEffect ([&] (const auto& effect)
                         {
        ++effects;
        const auto& binding = effect.getParameterBinding();
        EXPECT_TRUE (binding.getResult().wasOk()) << binding.getResult().getErrorMessage();
        for (const auto& id : binding.getIDs())
        {
            EXPECT_NE (params.tree.getParameter (id), nullptr) << id;
            ++boundIDs;
        } });
    // An exact count, so an effect added to or lost from the visit shows up here: 20 switchable
    // effects, 2 parametric EQs and 3 without a switch make 25.
    EXPECT_EQ (effects, 25);
    EXPECT_GT (boundIDs, 100) << "the chain's effects bind their families";
}

TEST (EffectChain, BindingAnIDTheLayoutLacksIsAnErrorAndBindsTheRest)
{
    // An instance prefix the layout does not know: every suffix of the family misses.
    zu::test::TestParameters params;
    zu::dsp::Wah wah;
    wah.attach (&params.tree, "wah3");
    const auto& result = wah.getParameterBinding().getResult();
    ASSERT_TRUE (result.failed());
    // Two different suffixes are looked for, since the message must name more than the first ID
    // that missed.
    EXPECT_TRUE (result.getErrorMessage().contains ("wah3Position")) << result.getErrorMessage();
    EXPECT_TRUE (result.getErrorMessage().contains ("wah3Enabled"));

    wah.attach (&params.tree, zu::ids::prefix::wah);
    EXPECT_TRUE (wah.getParameterBinding().getResult().wasOk()) << "binding again clears the error";
    // A good result alone would not prove a live connection, so a parameter change has to arrive
    // in the effect.
    params.set ("wahEnabled", 1.0f);
    EXPECT_TRUE (wah.enableCrossfade.enabled.load());
}

namespace
{
// Every stage of the chain over blocks of a 220 Hz tone at half scale (silence for amplitude 0).
void runChainOverTone (EffectChain& chain, int blocks, float amplitude = 0.5f)
{
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int block = 0; block < blocks; ++block)
    {
        // The phase counts from the start of the call, so the tone runs on across block borders:
        // block 1 begins at sample 512, not at 0. A new call starts again at phase zero.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, amplitude * std::sin (juce::MathConstants<float>::twoPi * 220.0f * (float) (block * blockSize + i) / 48000.0f));
        chain.processPreStage (buffer, 2, blockSize);
        chain.processToneStage (buffer, 2, blockSize);
        chain.processPostStage (buffer, 2, blockSize);
        chain.processFinalStage (buffer, nullptr, 2, blockSize);
    }
}

// The loopers and the test player have no switch of their own: they always run.
template <typename Effect>
constexpr bool hasEnableSwitch = ! std::is_same_v<Effect, zu::dsp::Looper> && ! std::is_same_v<Effect, zu::dsp::AdvancedLooper> && ! std::is_same_v<Effect, zu::TestAudioPlayer>;
} // namespace

TEST (EffectChainMeters, AnEffectSwitchedOffReadsZeroOnBothMetersWhileTheSignalGoesOn)
{
    zu::test::TestParameters params;
    EffectChain chain;
    chain.bindParameters (&params.tree);
    chain.prepare (48000.0, 512);
    chain.forEachEffect ([] (auto& effect)
                         {
        effect.meteringEnabled = true;
        // decltype (effect) is a reference type here. Without decay_t it would match none of the
        // types in hasEnableSwitch, and the loopers would count as switchable.
        effect.enableCrossfade.enabled = hasEnableSwitch<std::decay_t<decltype (effect)>>; });

    runChainOverTone (chain, 4);
    int lit = 0;
    chain.forEachEffect ([&] (auto& effect)
                         { lit += hasEnableSwitch<std::decay_t<decltype (effect)>> && effect.inputPeak.load() > 0.0f && effect.outputPeak.load() > 0.0f; });
    EXPECT_EQ (lit, 20) << "every switchable effect but the two parametric EQs (slots on graphic) ran";

    chain.forEachEffect ([] (auto& effect)
                         { effect.enableCrossfade.enabled = false; });
    runChainOverTone (chain, 2); // the first block fades out, the second skips

    int index = 0;
    chain.forEachEffect ([&] (auto& effect)
                         {
        if (hasEnableSwitch<std::decay_t<decltype (effect)>>)
        {
            // The index also counts the effects skipped here, so the number in a failure message
            // is the position in forEachEffect.
            EXPECT_EQ (effect.inputPeak.load(), 0.0f) << "effect " << index << " in stage order";
            EXPECT_EQ (effect.outputPeak.load(), 0.0f) << "effect " << index << " in stage order";
        }
        ++index; });
}

TEST (EffectChainMeters, AnEqItsSlotStopsRunningReadsZeroThoughStillSwitchedOn)
{
    zu::test::TestParameters params;
    EffectChain chain;
    chain.bindParameters (&params.tree);
    chain.prepare (48000.0, 512);
    params.set ("eq1Enabled", 1.0f);
    params.set ("eq1Mode", 1.0f);
    chain.parametricEq1.meteringEnabled = true;
    // Both EQs are metered from the start, so the graphic one can show a level as soon as the slot
    // turns to it.
    chain.graphicEq1.meteringEnabled = true;

    runChainOverTone (chain, 3);
    // The meter must have been lit first, or the zeros expected after the switch would prove
    // nothing.
    ASSERT_GT (chain.parametricEq1.outputPeak.load(), 0.0f);

    params.set ("eq1Mode", 0.0f);
    // One block is enough: the EQ that no longer runs must have its meters cleared in the very
    // block where the mode changes, while eq1Enabled is still 1.
    runChainOverTone (chain, 1);
    EXPECT_EQ (chain.parametricEq1.inputPeak.load(), 0.0f);
    EXPECT_EQ (chain.parametricEq1.outputPeak.load(), 0.0f);
    EXPECT_GT (chain.graphicEq1.outputPeak.load(), 0.0f) << "the slot's chosen EQ runs instead";
}
