/*
 * Checks a looper through its button parameters, its audio calls and its public state, at a sample
 * rate low enough to work out loop contents by hand. The usual path is a record press, a signal
 * whose values reveal their index, a second press, and then silent blocks that bring the loop back
 * out for comparison. Presses change the transport at once, while samples move in processStereo or
 * processMono. The fixture prepares the looper before attaching it to the parameters, and a later
 * prepare at another rate drops the take.
 */
#include <gtest/gtest.h>

#include "dsp/loopers/AudioFixtures.h"
#include "dsp/loopers/Looper.h"
#include "dsp/loopers/LooperFixture.h"

#include <thread>
#include <vector>

using zu::dsp::Looper;

namespace
{
constexpr double looperRate = 1000.0;

struct LooperTest : zu::test::LooperFixture<Looper>
{
    // A one-second loop at 1 kHz keeps buffers tiny while the real parameter store drives it.
    void prepareLooper() override { looper.prepare (looperRate, 1.0); }

    // Records n samples whose value codes their index, so reads can be traced back.
    void recordRamp (int n, float scale = 0.001f)
    {
        // The first press starts the take and the second ends it without playing, so callers
        // choose the direction with their own press afterwards.
        press ("looperRecord");
        std::vector<float> l ((size_t) n), r ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            // Counting from i + 1 keeps the first sample at 0.001 rather than 0, so it cannot be
            // mistaken for silence. The right side is negated so that swapped or copied channels
            // show up.
            l[(size_t) i] = scale * (float) (i + 1);
            r[(size_t) i] = -l[(size_t) i];
        }
        looper.processStereo (l.data(), r.data(), n);
        press ("looperRecord");
    }

    // Plays n samples of silence through the looper and returns what comes out.
    std::pair<std::vector<float>, std::vector<float>> play (int n, int block = 64) { return run (n, 0.0f, block); }
};
} // namespace

TEST_F (LooperTest, TransportEdgesFollowTheStateTable)
{
    struct Case
    {
        std::vector<const char*> presses;
        zu::dsp::LooperState expected;
    };
    const Case cases[] = {
        { { "looperRecord" }, Looper::recording },
        { { "looperRecord", "looperRecord" }, Looper::idle },
        { { "looperRecord", "looperPlay" }, Looper::playing },
        { { "looperRecord", "looperReverse" }, Looper::playingReversed },
        { { "looperRecord", "looperPlay", "looperReverse" }, Looper::playingReversed },
        { { "looperRecord", "looperPlay", "looperPlay" }, Looper::idle },
        { { "looperRecord", "looperPlay", "looperRecord" }, Looper::recording },
        { { "looperRecord", "looperPlay", "looperHalfSpeed" }, Looper::playing },
    };
    for (const auto& c : cases)
    {
        looper.prepare (looperRate * 2.0, 1.0); // a new looperRate empties the loop and resets the transport
        looper.attach (&params.tree);
        std::vector<float> l (100, 0.25f), r (100, 0.25f);
        // A block follows each press, so a take holds 100 samples by the time the next button ends
        // it.
        for (auto* id : c.presses)
        {
            press (id);
            looper.processStereo (l.data(), r.data(), 100);
        }
        EXPECT_EQ (looper.state.load(), c.expected) << c.presses.size() << " presses ending " << c.presses.back();
    }

    // A button already held when the looper attaches is not a press; its next rising edge is.
    looper.prepare (looperRate * 3.0, 1.0);
    // While detached, the looper does not hear the button go down; on attaching it finds the value
    // already at 1.
    looper.detach();
    params.set ("looperRecord", 1.0f);
    looper.attach (&params.tree);
    EXPECT_EQ (looper.state.load(), Looper::idle);
    params.set ("looperRecord", 0.0f);
    params.set ("looperRecord", 1.0f);
    EXPECT_EQ (looper.state.load(), Looper::recording);
}

TEST_F (LooperTest, SpeedButtonsStepWithinTheFiveSpeeds)
{
    // Five steps down reach index 0 from any of the five speeds, and six steps up from there would
    // reach 6 if the index were not held at 4.
    for (int i = 0; i < 5; ++i)
        press ("looperHalfSpeed");
    EXPECT_EQ (looper.playbackSpeedIndex.load(), 0);
    for (int i = 0; i < 6; ++i)
        press ("looperDoubleSpeed");
    EXPECT_EQ (looper.playbackSpeedIndex.load(), 4);
    EXPECT_EQ (Looper::speedFactor (0), 0.25);
    // An index outside the table, here 7, gives the normal speed.
    EXPECT_EQ (Looper::speedFactor (7), 1.0);

    recordRamp (100);
    EXPECT_EQ (looper.playbackSpeedIndex.load(), 2) << "finishing a recording resets the speed";
}

TEST_F (LooperTest, RecordingPlaysBackFromItsFirstSampleAddedToTheInput)
{
    // The marker is moved off zero first, so the check after the take shows that a new recording
    // puts it back.
    looper.loopStart = 0.5f;
    press ("looperRecord");
    std::vector<float> l (200), r (200);
    for (int i = 0; i < 200; ++i)
        l[(size_t) i] = r[(size_t) i] = 0.001f * (float) (i + 1);
    // processStereo works in place, so the input has to be copied before the call to compare
    // against.
    auto inL = l;
    looper.processStereo (l.data(), r.data(), 200);
    EXPECT_EQ (l, inL) << "recording passes the signal through unchanged";
    press ("looperPlay");
    EXPECT_EQ (looper.loopStart.load(), 0.0f);

    auto [outL, outR] = play (50);
    for (int i = 0; i < 50; ++i)
        ASSERT_FLOAT_EQ (outL[(size_t) i], 0.001f * (float) (i + 1)) << i;

    // Fifty samples have been played, so the next one is index 50 with the value 0.051. A gain of
    // -6 dB is 10^(-6/20), about 0.501, which makes roughly 0.0256 from the first sample of the
    // next block.
    params.set ("looperGain", -6.0f);
    auto [quieter, unused] = play (10);
    EXPECT_NEAR (quieter[0], 0.051f * std::pow (10.0f, -0.3f), 1.0e-5f);
}

TEST_F (LooperTest, RecordingStopsAtTheMaximumLength)
{
    press ("looperRecord");
    // One second at a rate of 1000 allows 1000 samples, so the limit falls in the middle of this
    // 1500-sample block and the remaining 500 must not be stored.
    std::vector<float> l (1500, 0.5f), r (1500, 0.5f);
    looper.processStereo (l.data(), r.data(), 1500);
    EXPECT_EQ (looper.state.load(), Looper::idle);
    EXPECT_EQ (looper.recordedLength.load(), 1000);

    press ("looperRecord"); // clears the request left standing
    EXPECT_EQ (looper.state.load(), Looper::idle);
    press ("looperRecord");
    EXPECT_EQ (looper.state.load(), Looper::recording);
}

TEST_F (LooperTest, ReversePlaysBackwardsAndStaysInsideAMovedRegion)
{
    recordRamp (400);
    press ("looperReverse");
    // Reading backwards starts at the last of the 400 samples, index 399 with the value 0.4, and
    // then steps down to 0.399. Blocks of one sample also show that the position carries over
    // between calls.
    auto [first, unusedR] = play (3, 1);
    EXPECT_FLOAT_EQ (first[0], 0.4f);
    EXPECT_FLOAT_EQ (first[1], 0.399f);

    play (300);
    // The end marker moves left of the play position: no read may leave the recorded loop, and
    // the first read comes from the new region.
    looper.loopEnd = 0.25f;
    // A quarter of 400 puts the region's end at index 100, and index 99 holds 0.1, the largest
    // value the first read may have.
    auto [out, unused] = play (500);
    EXPECT_LE (out[0], 0.1f + 1.0e-6f);
    for (float v : out)
    {
        // Later reads are held to the range of the whole take, 0.001 to 0.4. The lower limit is
        // above zero, so a gap of silence fails as well.
        ASSERT_GE (v, 0.001f - 1.0e-6f);
        ASSERT_LE (v, 0.4f + 1.0e-6f);
    }
}

TEST_F (LooperTest, StopFadesOutOverFiveHundredTwelveSamples)
{
    // At 4000 samples a second the take can be 2000 long, so 100 played samples and a 512-sample
    // fade stay clear of the loop's end.
    looper.prepare (looperRate * 4, 1.0);
    looper.attach (&params.tree);
    press ("looperRecord");
    std::vector<float> l (2000, 0.5f), r (2000, 0.5f);
    looper.processStereo (l.data(), r.data(), 2000);
    press ("looperPlay");
    play (100);
    press ("looperPlay");
    EXPECT_EQ (looper.state.load(), Looper::idle);

    // The transport is already idle here, yet the fade still sounds. Sample i is scaled by (512 -
    // i) / 512: 0.5 at i = 0, 0.25 at 256, about 0.001 at 511 and exactly 0 from 512 on. A single
    // block of 600 puts the end of the fade inside a block.
    auto [out, unused] = play (600, 600);
    EXPECT_NEAR (out[0], 0.5f, 1.0e-5f);
    EXPECT_NEAR (out[256], 0.5f * 256.0f / 512.0f, 1.0e-5f);
    EXPECT_NEAR (out[511], 0.5f / 512.0f, 1.0e-5f);
    EXPECT_EQ (out[512], 0.0f);
}

TEST_F (LooperTest, SeamJoinsTheRegionEndToItsStart)
{
    recordRamp (800); // a ramp jumps by 0.8 at a plain wrap
    press ("looperPlay");
    // 2400 samples go through the 800-sample loop at least three times, so the seam is crossed
    // more than once.
    auto [out, unused] = play (2400);
    float largestStep = 0.0f;
    for (size_t i = 1; i < out.size(); ++i)
        largestStep = std::max (largestStep, std::abs (out[i] - out[i - 1]));
    // The ramp itself climbs by 0.001 a sample. The limit of 0.01 leaves room for a gradual join
    // but not for a jump of 0.8.
    EXPECT_LT (largestStep, 0.01f);
}

TEST_F (LooperTest, RegionsTooShortPlayNothingAndTinyLoopsStillPlay)
{
    recordRamp (3);
    looper.meteringEnabled = true;
    press ("looperPlay");
    // Nine samples in one block go round a 3-sample loop several times, so the position has to
    // wrap within the block.
    auto [tiny, unusedT] = play (9, 9);
    EXPECT_GT (std::abs (tiny[0]) + std::abs (tiny[1]) + std::abs (tiny[2]), 0.0f) << "a 3-sample loop plays";

    // No real peak can be negative, so finding -1 afterwards proves that the meter was not
    // written. Both markers truncate to index 1, which leaves start and end equal.
    looper.outputPeak = -1.0f;
    looper.loopStart = 0.5f;
    looper.loopEnd = 0.6f; // 1.5 .. 1.8 truncates to an empty region
    auto [out, unused] = play (64);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (looper.outputPeak.load(), -1.0f) << "no output peak for a region that plays nothing";
}

TEST_F (LooperTest, MonoRecordingFillsBothSidesLeavingNothingStale)
{
    // The first 100 right samples of this take run from -0.002 to -0.2. They would still be heard
    // after the shorter mono take if processMono wrote the left side alone.
    recordRamp (200, 0.002f); // right holds the negated ramp
    press ("looperRecord");
    std::vector<float> mono (100, 0.3f);
    looper.processMono (mono.data(), 100);
    press ("looperPlay");
    auto [l, r] = play (100);
    for (size_t i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ (r[i], l[i]) << i;
    EXPECT_NEAR (l[50], 0.3f, 1.0e-6f);
}

TEST_F (LooperTest, SavedRecordingReadsBackAsTwentyFourBitWav)
{
    EXPECT_FALSE (looper.saveRecording (folder.getChildFile ("empty.wav"))) << "nothing recorded";

    recordRamp (300);
    auto target = folder.getChildFile ("take.wav");
    // The target starts as 300000 bytes of text, while 300 stereo frames of 24 bits need 1800
    // bytes of sample data. A save that wrote over the start without shortening the file would
    // leave a long tail.
    ASSERT_TRUE (target.replaceWithText (juce::String::repeatedString ("old", 100000)));
    ASSERT_TRUE (looper.saveRecording (target));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (target));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, looperRate);
    EXPECT_EQ (reader->numChannels, 2u);
    ASSERT_EQ (reader->lengthInSamples, 300) << "only the new recording is left";
    juce::AudioBuffer<float> back (2, 300);
    reader->read (&back, 0, 300, 0, true, true);
    for (int i = 0; i < 300; ++i)
    {
        // One step of 24-bit audio is about 1.2e-7, so this tolerance allows for rounding but
        // would not pass a 16-bit file, whose step is about 3.1e-5.
        ASSERT_NEAR (back.getSample (0, i), 0.001f * (float) (i + 1), 1.0e-6f);
        ASSERT_NEAR (back.getSample (1, i), -0.001f * (float) (i + 1), 1.0e-6f);
    }
    reader.reset();

    // A folder as the target reports failure and keeps the folder and what it holds.
    for (const bool holdsFile : { true, false })
    {
        // Both kinds of folder are tried because a plain delete fails on a full folder but
        // succeeds on an empty one, so the empty one could vanish unnoticed.
        auto blocked = folder.getChildFile (holdsFile ? "blocked.wav" : "empty_folder.wav");
        ASSERT_TRUE (blocked.createDirectory());
        if (holdsFile)
        {
            ASSERT_TRUE (blocked.getChildFile ("keep").replaceWithText ("keep"));
        }
        EXPECT_FALSE (looper.saveRecording (blocked)) << holdsFile;
        EXPECT_TRUE (blocked.isDirectory()) << holdsFile;
        EXPECT_EQ (blocked.getChildFile ("keep").existsAsFile(), holdsFile);
    }
    // The parent of this path is a regular file, so no file can be created there.
    EXPECT_FALSE (looper.saveRecording (target.getChildFile ("under_a_file.wav")));
}

TEST_F (LooperTest, LoadedFileBecomesTheLoopAndMonoPlaysOnBothSides)
{
    const auto file = folder.getChildFile ("mono.wav");
    ASSERT_TRUE (zu::test::writeWavFixture (file, 1, 600));
    // A take of 100 samples is in place first, so a failed load has something to keep.
    recordRamp (100);
    auto garbage = folder.getChildFile ("garbage.wav");
    ASSERT_TRUE (garbage.replaceWithText ("not audio"));
    EXPECT_FALSE (looper.loadFile (garbage));
    EXPECT_EQ (looper.recordedLength.load(), 100) << "an unreadable file keeps the loop";

    press ("looperPlay"); // the request stays while the load sets idle
    EXPECT_FALSE (looper.loadFile (folder.getChildFile ("missing.wav")));
    ASSERT_TRUE (looper.loadFile (file));
    EXPECT_EQ (looper.state.load(), Looper::idle);
    EXPECT_EQ (looper.recordedLength.load(), 600);
    // The buffer takes the channel count of the file, so playback has to feed the right output
    // from channel 0, as the comparison of both sides below confirms.
    EXPECT_EQ (looper.loopBuffer.getNumChannels(), 1);

    press ("looperPlay");
    EXPECT_EQ (looper.state.load(), Looper::idle) << "the first press only clears the old request";
    press ("looperPlay");
    auto [l, r] = play (100);
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_NEAR (l[(size_t) i], zu::test::fixtureSample (0, i), 1.0e-4f);
        ASSERT_FLOAT_EQ (r[(size_t) i], l[(size_t) i]);
    }

    // The next recording restores two channels of the full length.
    press ("looperRecord");
    // The file left a buffer of one channel and 600 samples, too small for a stereo take of the
    // full second.
    EXPECT_EQ (looper.loopBuffer.getNumChannels(), 2);
    EXPECT_EQ (looper.loopBuffer.getNumSamples(), 1000);
}

TEST_F (LooperTest, WaveformColumnsShowChannelZero)
{
    // With nothing recorded there are no columns, and the dirty flag is still cleared, so a
    // display that polls it does not ask again.
    looper.computeWaveformDisplay (4);
    EXPECT_EQ (looper.waveformColumns, 0);
    EXPECT_FALSE (looper.waveformDirty.load());

    recordRamp (400);
    EXPECT_TRUE (looper.waveformDirty.load());
    looper.computeWaveformDisplay (4);
    ASSERT_EQ (looper.waveformColumns, 4);
    // Four columns over 400 samples cover 100 each: the first spans 0.001 to 0.1 and the last ends
    // at 0.4. A positive minimum also shows that the negated right channel is not mixed in.
    EXPECT_FLOAT_EQ (looper.waveformMin[0], 0.001f);
    EXPECT_FLOAT_EQ (looper.waveformMax[0], 0.1f);
    EXPECT_FLOAT_EQ (looper.waveformMax[3], 0.4f);
    EXPECT_FALSE (looper.waveformDirty.load());
}

TEST_F (LooperTest, RePrepareKeepsTheLoopUnlessTheRateChanges)
{
    recordRamp (300);
    looper.prepare (looperRate, 1.0);
    EXPECT_EQ (looper.recordedLength.load(), 300) << "a host re-activation keeps the take";
    looper.prepare (looperRate * 2, 1.0);
    EXPECT_EQ (looper.recordedLength.load(), 0);
    // The capacity follows the new rate: one second at 2000.
    EXPECT_EQ (looper.loopBuffer.getNumSamples(), 2000);
}

TEST_F (LooperTest, PositionsFollowTheRegion)
{
    recordRamp (400);
    press ("looperPlay");
    play (100);
    // 100 samples into a loop of 400 is a quarter of it, and 100 samples at a rate of 1000 last
    // 0.1 seconds.
    EXPECT_NEAR (looper.getPositionProportion(), 0.25f, 1.0e-6f);
    EXPECT_NEAR (looper.getPositionSeconds(), 0.1, 1.0e-9);
    // The region now runs from 200 to 400 while the position is still 100. That lies 100 before
    // the start, so one region length of 200 is added and the result is 100 / 200 = 0.5.
    looper.loopStart = 0.5f;
    EXPECT_NEAR (looper.getPrecisePositionProportion(), (200.0 - 100.0) / 200.0, 1.0e-9) << "a negative offset counts from the end";
}

// Loads, prepares and marker moves against a running audio thread; meant for the sanitizer builds.
TEST_F (LooperTest, LoadPrepareAndMarkersBesideTheAudioThreadThreaded)
{
    // Five seconds at 44100 hold 220500 samples, so the 200000-sample file fits whole.
    looper.prepare (44100.0, 5.0);
    looper.attach (&params.tree);
    const auto file = folder.getChildFile ("long.wav");
    ASSERT_TRUE (zu::test::writeWavFixture (file, 2, 200000));

    std::atomic<bool> running { true };
    std::thread audio ([&]
                       {
        std::vector<float> l (64), r (64);
        while (running)
        {
            looper.processStereo (l.data(), r.data(), 64);
            std::this_thread::yield();
        } });

    for (int round = 0; round < 4; ++round)
    {
        ASSERT_TRUE (looper.loadFile (file));
        press ("looperReverse");
        for (int i = 0; i < 20; ++i)
        {
            // The end moves from 0.2 to 0.96 and the start from 0 to 0.19, so the markers change
            // under the reader without ever crossing.
            looper.loopEnd = 0.2f + 0.04f * (float) i;
            looper.loopStart = 0.01f * (float) i;
            looper.computeWaveformDisplay (64);
            juce::Thread::sleep (1);
        }
        press ("looperReverse");
        // Changing the rate here resizes the loop buffer while the audio thread runs, and the last
        // round then loads into the new one.
        if (round == 2)
            looper.prepare (48000.0, 5.0);
    }
    running = false;
    // The thread uses this test's locals by reference, so it has to end before they go away.
    audio.join();
    SUCCEED();
}

TEST_F (LooperTest, BlockPassesTheInputDryWhileALoadHoldsTheLock)
{
    recordRamp (100, 0.01f);
    press ("looperPlay");
    looper.meteringEnabled = true;
    std::vector<float> l (64, 0.25f), r (64, -0.25f);
    // The block has to finish while the lock is taken, so the audio path may try the lock but not
    // wait for it.
    EXPECT_TRUE (zu::test::runsWhileLockHeld (looper.lock, [&]
                                              { looper.processStereo (l.data(), r.data(), 64); }));
    EXPECT_EQ (l, std::vector<float> (64, 0.25f)) << "no loop is added while the lock is busy";
    EXPECT_EQ (r, std::vector<float> (64, -0.25f));
    EXPECT_EQ (looper.state.load(), Looper::playing);
    // The right side holds -0.25, so the peak is taken from absolute values.
    EXPECT_FLOAT_EQ (looper.outputPeak.load(), 0.25f) << "the output meter shows the dry block";

    auto [outL, unused] = play (1);
    EXPECT_NE (outL[0], 0.0f) << "playback resumes once the lock is free";
}
