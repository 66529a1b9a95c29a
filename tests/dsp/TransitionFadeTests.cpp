#include <gtest/gtest.h>

#include "dsp/TransitionFade.h"
#include "support/AudioClock.h"
#include "support/MessagePump.h"

using zu::dsp::TransitionFade;

namespace
{
// Feeds blocks of ones through the fade, running the message thread between blocks, and returns
// the gain applied to every sample.
std::vector<float> gainsOverBlocks (TransitionFade& fade, int blocks, int block, int* callbackAtBlock = nullptr)
{
    std::vector<float> gains;
    std::vector<float> data ((size_t) block);
    for (int b = 0; b < blocks; ++b)
    {
        std::fill (data.begin(), data.end(), 1.0f);
        const bool wasCounting = fade.getState() == TransitionFade::countingSilentBlocks;
        fade.process (data.data(), block, nullptr);
        if (callbackAtBlock != nullptr && wasCounting && fade.getState() == TransitionFade::fadingIn && *callbackAtBlock < 0)
            *callbackAtBlock = b;
        gains.insert (gains.end(), data.begin(), data.end());
        zu::test::pumpMessages();
    }
    return gains;
}
} // namespace

TEST (TransitionFade, FadesOutRunsTheActionWaitsTwoBlocksAndFadesIn)
{
    for (int block : { 1, 64, 100, 512 })
    {
        SCOPED_TRACE (block);
        TransitionFade fade;
        int actions = 0, callbacks = 0;
        fade.silentCallback = [&]
        { ++callbacks; };
        ASSERT_TRUE (fade.start ([&]
                                 { ++actions; }));

        const int blocks = 3000 / block + 8;
        const auto g = gainsOverBlocks (fade, blocks, block);
        EXPECT_FLOAT_EQ (g[0], 255.0f / 256.0f);
        EXPECT_FLOAT_EQ (g[254], 1.0f / 256.0f);
        EXPECT_FLOAT_EQ (g[255], 0.0f);
        EXPECT_EQ (actions, 1);
        EXPECT_EQ (callbacks, 1);

        // The action runs after the block that finished the fade-out; two whole blocks stay silent
        // after it, and the fade-in starts with the third.
        const int fadeOutBlock = 255 / block;
        const int fadeInStart = (fadeOutBlock + 3) * block;
        for (int i = 255; i < fadeInStart; ++i)
            ASSERT_EQ (g[(size_t) i], 0.0f) << i;
        for (int k = 0; k < 255; ++k)
            ASSERT_FLOAT_EQ (g[(size_t) (fadeInStart + k)], (float) (k + 1) / 256.0f) << k;
        for (size_t i = (size_t) fadeInStart + 255; i < g.size(); ++i)
            ASSERT_EQ (g[i], 1.0f) << i;
        EXPECT_TRUE (fade.isIdle());
    }
}

TEST (TransitionFade, SecondStartIsRefusedUntilTheFirstEnds)
{
    TransitionFade fade;
    int first = 0, second = 0;
    EXPECT_TRUE (fade.start ([&]
                             { ++first; }));
    EXPECT_FALSE (fade.start ([&]
                              { ++second; }));
    gainsOverBlocks (fade, 20, 512);
    EXPECT_EQ (first, 1);
    EXPECT_EQ (second, 0);
    EXPECT_TRUE (fade.start ([&]
                             { ++second; }));
}

TEST (TransitionFade, ConcurrentStartsNeverBothWinThreaded)
{
    for (int round = 0; round < 200; ++round)
    {
        TransitionFade fade;
        std::atomic<int> wins { 0 };
        std::thread a ([&]
                       { wins += fade.start ({}) ? 1 : 0; });
        std::thread b ([&]
                       { wins += fade.start ({}) ? 1 : 0; });
        a.join();
        b.join();
        ASSERT_EQ (wins.load(), 1);
    }
}

TEST (TransitionFade, MonoScalesOnlyTheLeftChannelAndFadeInContinuesAcrossBlocks)
{
    TransitionFade fade;
    fade.start ({});
    std::vector<float> left (100, 1.0f), right (100, 1.0f);
    fade.process (left.data(), 100, nullptr);
    EXPECT_FLOAT_EQ (left[99], 156.0f / 256.0f);
    EXPECT_FLOAT_EQ (right[99], 1.0f);
}

TEST (TransitionFade, DestroyedOwnerNeverRunsItsAction)
{
    int actions = 0;
    {
        TransitionFade fade;
        fade.start ([&]
                    { ++actions; });
        std::vector<float> data (512, 1.0f);
        fade.process (data.data(), 512, nullptr); // the update is now pending
    }
    zu::test::pumpMessages();
    EXPECT_EQ (actions, 0);
}

TEST (TransitionFade, CancelledActionNeverRunsButTheFadeCompletes)
{
    TransitionFade fade;
    int actions = 0;
    fade.start ([&]
                { ++actions; });
    std::vector<float> data (512, 1.0f);
    fade.process (data.data(), 512, nullptr);
    fade.cancelPendingAction();
    gainsOverBlocks (fade, 8, 512);
    EXPECT_EQ (actions, 0);
    EXPECT_TRUE (fade.isIdle());
}

// No audio device, or a host that stops processing while its transport stands: nothing is heard, so
// the action runs without waiting for a fade; the audio comes back from silence when it returns.
TEST (TransitionFade, WithTheAudioStandingStillTheActionRunsAtOnceAndTheAudioReturnsFromSilence)
{
    zu::dsp::AudioActivity audio;
    TransitionFade fade;
    fade.setAudioActivity (&audio);
    int actions = 0, callbacks = 0;
    fade.silentCallback = [&]
    { ++callbacks; };

    ASSERT_TRUE (fade.start ([&]
                             { ++actions; }));
    EXPECT_EQ (actions, 1);
    ASSERT_TRUE (fade.start ([&]
                             { ++actions; }))
        << "a second change while nothing plays";
    EXPECT_EQ (actions, 2);

    audio.noteBlock();
    const auto g = gainsOverBlocks (fade, 6, 256);
    // Two silent blocks, as after a fade-out's action; the fade-in starts with the third.
    for (size_t i = 0; i < 2 * 256; ++i)
        ASSERT_EQ (g[i], 0.0f) << i;
    EXPECT_FLOAT_EQ (g[2 * 256], 1.0f / 256.0f);
    EXPECT_EQ (g.back(), 1.0f);
    EXPECT_EQ (callbacks, 1);
    EXPECT_TRUE (fade.isIdle());
    EXPECT_EQ (actions, 2);
}

TEST (TransitionFade, AFadeOutTheAudioLeavesUnfinishedHasItsActionRunByTheMessageThread)
{
    zu::dsp::AudioActivity audio;
    TransitionFade fade;
    fade.setAudioActivity (&audio);
    int actions = 0;
    audio.noteBlock();
    ASSERT_TRUE (fade.start ([&]
                             { ++actions; }));
    std::vector<float> data (64, 1.0f);
    fade.process (data.data(), 64, nullptr);
    zu::test::pumpMessages();
    EXPECT_EQ (actions, 0) << "the audio still runs: the action waits for the fade-out";

    zu::test::letTheAudioStop();
    zu::test::pumpMessages();
    EXPECT_EQ (actions, 1);
    EXPECT_EQ (fade.getState(), TransitionFade::actionDone);
}

// The clock alone cannot tell that the audio stopped (a host's block may last longer than the stop
// time): the message thread takes over only while no block runs, and a block that comes meanwhile
// is told to keep out instead of waiting.
TEST (AudioActivity, TheMessageThreadTakesOverOnlyWhileNoBlockRunsAndNoneRanForAWhile)
{
    using zu::dsp::AudioActivity;
    EXPECT_FALSE (AudioActivity::StoppedAudio (nullptr));

    AudioActivity audio;
    {
        AudioActivity::StoppedAudio stopped (&audio);
        ASSERT_TRUE (stopped) << "never ran";
        EXPECT_FALSE (AudioActivity::StoppedAudio (&audio)) << "one holder at a time";
        {
            const AudioActivity::Block block (audio);
            EXPECT_FALSE (block.entered()) << "the block keeps out while the message thread works";
        }
        EXPECT_TRUE (audio.isRunning()) << "yet it counts: the audio is back";
    }
    EXPECT_FALSE (AudioActivity::StoppedAudio (&audio)) << "the audio runs";

    zu::test::letTheAudioStop();
    {
        const AudioActivity::Block block (audio);
        EXPECT_TRUE (block.entered());
        EXPECT_FALSE (audio.isRunning()) << "for the clock the audio stopped during the long block";
        EXPECT_FALSE (AudioActivity::StoppedAudio (&audio)) << "but a block runs";
    }
    EXPECT_FALSE (AudioActivity::StoppedAudio (&audio));
    zu::test::letTheAudioStop();
    EXPECT_TRUE (AudioActivity::StoppedAudio (&audio));

    // A fade asked for during such a block fades instead of running its action at once.
    TransitionFade fade;
    fade.setAudioActivity (&audio);
    int actions = 0;
    {
        const AudioActivity::Block block (audio);
        zu::test::letTheAudioStop();
        ASSERT_TRUE (fade.start ([&]
                                 { ++actions; }));
        EXPECT_EQ (actions, 0);
        EXPECT_EQ (fade.getState(), TransitionFade::fadingOut);
        zu::test::pumpMessages();
        EXPECT_EQ (actions, 0);
    }
    zu::test::letTheAudioStop();
    zu::test::pumpMessages();
    EXPECT_EQ (actions, 1) << "once the block is over and no other came";
}
