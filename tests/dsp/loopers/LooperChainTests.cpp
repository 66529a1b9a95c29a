/*
 * Runs an effect chain by hand to follow a recorded constant out of the looper and back to the
 * chain's input. The final stage plays the loop and fills the send buffer, then injectTapBuffer
 * adds that buffer to one block and uses it up, so the calls must come in this order.
 */
#include <gtest/gtest.h>

#include "core/EffectChain.h"
#include "core/SettingsManager.h"
#include "support/TestParameters.h"

// The advanced looper's send reaches the chain's input tap and is added to the next block only.
TEST (LooperInChain, SendArrivesAtTheInputOneBlockLater)
{
    auto& settings = zu::SettingsManager::getInstance();
    const auto previousMode = settings.getLooperMode();
    settings.storeLooperMode (1);

    zu::test::TestParameters params;
    auto chain = std::make_unique<zu::dsp::EffectChain>();
    chain->prepare (48000.0, 64);
    chain->bindParameters (&params.tree);
    auto& looper = chain->advancedLooper;

    juce::AudioBuffer<float> block (2, 64);
    auto finalStage = [&] (float input)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), input, 64);
        chain->processFinalStage (block, &params.tree, 2, 64);
    };

    // Four blocks of 64 make a take of 256 samples at 0.25, which the play press below turns into
    // the running loop.
    params.set ("advLoopRecord", 1.0f);
    params.set ("advLoopRecord", 0.0f);
    for (int i = 0; i < 4; ++i)
        finalStage (0.25f);
    params.set ("advLoopPlay", 1.0f);
    params.set ("advLoopPlay", 0.0f);
    looper.setSendToInput (0, true);

    // With silence going in, the loop alone can explain a send of 0.25.
    finalStage (0.0f);
    ASSERT_TRUE (looper.sendBufferReady);
    const float sent = looper.sendBuffer.getSample (0, 10);
    EXPECT_NEAR (sent, 0.25f, 1.0e-5f);

    block.clear();
    chain->injectTapBuffer (block, 2, 64);
    EXPECT_FLOAT_EQ (block.getSample (0, 10), sent) << "the send is added to the next block's input";
    EXPECT_FLOAT_EQ (block.getSample (1, 10), looper.sendBuffer.getSample (1, 10));

    block.clear();
    chain->injectTapBuffer (block, 2, 64);
    EXPECT_EQ (block.getMagnitude (0, 64), 0.0f) << "and only to that one";

    chain.reset();
    settings.storeLooperMode (previousMode);
}
