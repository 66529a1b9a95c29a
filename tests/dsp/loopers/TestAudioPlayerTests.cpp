/*
 * Exercises a player and recorder through its button parameters, direct calls and blocks of audio
 * compared with known fixture samples. Play, reverse and speed presses act at once, while record
 * and file steps leave work for handlePendingWork, so a test has to call it before checking their
 * result. The play position counts samples travelled in the current direction, which gives the
 * expected sample for forward and reversed reading alike. The last tests measure memory, run the
 * player beside an audio thread and drive it inside the full processor.
 */
#include <gtest/gtest.h>

#include "dsp/loopers/AudioFixtures.h"
#include "dsp/loopers/TestAudioPlayer.h"
#include "support/ProcessorDriver.h"
#include "support/TestParameters.h"

#include <atomic>
#include <fstream>
#include <limits>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
// psapi.h needs the types windows.h declares.
#include <psapi.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <vector>

using zu::TestAudioPlayer;

namespace
{
constexpr double playerRate = 48000.0;
// Passed as the gain argument of process, this value selects the testPlayerGain parameter instead.
// The other calls pass 0 dB, which leaves the samples as they are.
constexpr float playerParameterGain = -100.0f;

struct PlayerTest : ::testing::Test
{
    zu::test::TestParameters params;
    TestAudioPlayer player;
    juce::TemporaryFile folderHolder;
    juce::File folder;

    void SetUp() override
    {
        folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory());
        // The last argument is the longest take in seconds, and it also caps loaded files. At 999
        // seconds it stays out of reach of the tests that use this fixture.
        player.prepare (playerRate, 512, 999.0);
        player.attach (&params.tree);
    }

    void TearDown() override { folder.deleteRecursively(); }

    void press (const char* id)
    {
        // The rise to 1 is what counts as the press; going back to 0 makes the next rise possible.
        params.set (id, 1.0f);
        params.set (id, 0.0f);
    }

    juce::File wav (const juce::String& name, int channels = 2, int samples = 1000)
    {
        auto file = folder.getChildFile (name);
        EXPECT_TRUE (zu::test::writeWavFixture (file, channels, samples, playerRate));
        return file;
    }

    juce::File constantWav (const juce::String& name, int samples, float value)
    {
        auto file = folder.getChildFile (name);
        juce::AudioBuffer<float> audio (1, samples);
        for (int i = 0; i < samples; ++i)
            audio.setSample (0, i, value);
        juce::WavAudioFormat format;
        EXPECT_TRUE (zu::test::writeFixture (format, file, audio, playerRate));
        return file;
    }

    // n samples of the player's output over silence (left, right).
    std::pair<std::vector<float>, std::vector<float>> play (int n, int block = 64)
    {
        // The vectors start at zero and process adds to them, so what comes back is the player's
        // signal alone.
        std::vector<float> l ((size_t) n), r ((size_t) n);
        for (int i = 0; i < n; i += block)
            player.process (l.data() + i, r.data() + i, std::min (block, n - i), 0.0f);
        return { l, r };
    }

    void recordConstant (int n, float value = 0.5f)
    {
        // The right side carries the negated value, so a take with swapped or merged channels can
        // be told apart.
        std::vector<float> l ((size_t) n, value), r ((size_t) n, -value);
        for (int i = 0; i < n; i += 64)
            player.process (l.data() + i, r.data() + i, std::min (64, n - i), 0.0f);
    }

    // The first block of new material starts it from the beginning; later ones keep the position.
    void startPlaying()
    {
        player.playing = true;
        // One sample is spent on that first block, so a playPosition set by the test afterwards is
        // kept instead of being put back to the start.
        play (1);
    }

    void pressRecord()
    {
        // The press leaves a request, and handlePendingWork then starts the take or finishes it.
        // The same helper therefore serves for both ends of a recording.
        press ("testPlayerRecord");
        player.handlePendingWork();
    }
};

// Returns how much of the process is held in physical memory, not how much address space it has
// reserved. Outside Windows the figure comes from /proc/self/statm, whose second field counts
// resident pages, so it is multiplied by the page size. If that file cannot be opened, both values
// stay 0 and so does the result.
long residentBytes()
{
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters {};
    K32GetProcessMemoryInfo (GetCurrentProcess(), &counters, sizeof (counters));
    return (long) counters.WorkingSetSize;
#else
    std::ifstream statm ("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf (_SC_PAGESIZE);
#endif
}
} // namespace

TEST_F (PlayerTest, TransportFollowsButtonPresses)
{
    struct Case
    {
        std::vector<const char*> presses;
        bool playing, reversed;
    };
    const Case cases[] = {
        { { "testPlayerPlay" }, true, false },
        { { "testPlayerPlay", "testPlayerPlay" }, false, false },
        { { "testPlayerReverse" }, true, true },
        { { "testPlayerPlay", "testPlayerReverse" }, true, true },
        { { "testPlayerPlay", "testPlayerReverse", "testPlayerReverse" }, false, false },
        { { "testPlayerReverse", "testPlayerPlay" }, true, false },
        { { "testPlayerReverse", "testPlayerPlay", "testPlayerPlay" }, false, false },
    };
    for (const auto& c : cases)
    {
        // Both flags are cleared because the same player serves all cases, and a press means
        // something different while it is already playing.
        player.playing = false;
        player.reversePlayback = false;
        // No block is run and no pending work is handled here: these presses take effect inside
        // the parameter change.
        for (auto* id : c.presses)
            press (id);
        EXPECT_EQ (player.playing.load(), c.playing) << c.presses.size() << " presses ending " << c.presses.back();
        EXPECT_EQ (player.reversePlayback.load(), c.reversed) << c.presses.size() << " presses ending " << c.presses.back();
    }

    // Only a rising edge through one half presses; holding or small moves do not.
    player.playing = false;
    // 0.4 stays below one half and does nothing, and the step to 1 starts playback. Going to 0.8
    // and back stays above one half; if it counted as a second press, playback would have stopped.
    params.set ("testPlayerPlay", 0.4f);
    EXPECT_FALSE (player.playing.load());
    params.set ("testPlayerPlay", 1.0f);
    params.set ("testPlayerPlay", 0.8f);
    params.set ("testPlayerPlay", 1.0f);
    EXPECT_TRUE (player.playing.load());

    // Speed steps stay within the five speeds.
    for (int i = 0; i < 4; ++i)
        press ("testPlayerDoubleSpeed");
    // A new player stands at index 2, so four steps up would reach 6 without the upper limit, and
    // six steps down from 4 would reach -2 without the lower one.
    EXPECT_EQ (player.playbackSpeedIndex.load(), 4);
    for (int i = 0; i < 6; ++i)
        press ("testPlayerHalfSpeed");
    EXPECT_EQ (player.playbackSpeedIndex.load(), 0);
}

TEST_F (PlayerTest, ReversingKeepsThePositionAndLoadingKeepsDirectionAndSpeed)
{
    ASSERT_TRUE (player.loadFile (wav ("a.wav", 2, 4000)));
    press ("testPlayerPlay");
    play (1000);
    EXPECT_DOUBLE_EQ (player.playPosition.load(), 1000.0);
    // The number 1000 stays, but its meaning changes: forward it is sample 1000, reversed it is
    // 3999 - 1000 = 2999.
    press ("testPlayerReverse");
    EXPECT_DOUBLE_EQ (player.playPosition.load(), 1000.0);
    const auto [l, r] = play (200);
    // Reversed, position u reads sample (end - 1) - u.
    EXPECT_NEAR (l[100], zu::test::fixtureSample (0, 3999 - 1100), 1.0e-3f);
    EXPECT_NEAR (r[100], zu::test::fixtureSample (1, 3999 - 1100), 1.0e-3f);

    press ("testPlayerDoubleSpeed");
    ASSERT_TRUE (player.loadFile (wav ("b.wav", 2, 3000)));
    EXPECT_TRUE (player.playing.load());
    EXPECT_TRUE (player.reversePlayback.load());
    EXPECT_EQ (player.playbackSpeedIndex.load(), 3);
    // At speed 2, output 150 stands at position 300, well past the 64-sample fade at the edge, and
    // the whole call of 200 moves the position to 400.
    const auto [l2, r2] = play (200);
    // Speed 2 from the start of the new file, read from its end.
    EXPECT_NEAR (l2[150], zu::test::fixtureSample (0, 2999 - 300), 1.0e-3f);
    EXPECT_DOUBLE_EQ (player.playPosition.load(), 400.0);
}

TEST_F (PlayerTest, ALoadWhileStoppedReportsThePositionOfTheNewFileAtOnce)
{
    ASSERT_TRUE (player.loadFile (wav ("a.wav", 2, 4000)));
    press ("testPlayerPlay");
    play (1000);
    press ("testPlayerPlay");
    ASSERT_FALSE (player.playing.load());
    // A position above zero is needed first, or the checks after the load would pass without any
    // reset.
    ASSERT_GT (player.getPositionSeconds(), 0.0);

    ASSERT_TRUE (player.loadFile (wav ("b.wav", 2, 3000)));
    // No block has run since the load, so the answer cannot depend on the audio thread having
    // started the new file.
    EXPECT_EQ (player.getPositionSeconds(), 0.0);
    EXPECT_EQ (player.getPositionProportion(), 0.0f);
}

TEST_F (PlayerTest, RegionEdgesFadeOverHalfTheRegionAtMostSixtyFourSamples)
{
    struct Case
    {
        int length, fade;
    };
    // The fade is half the length, rounded down, with 64 as the limit: 1 gives 0, 100 gives 50,
    // and both 128 and 600 give 64.
    const Case cases[] = { { 1, 0 }, { 100, 50 }, { 128, 64 }, { 600, 64 } };
    ASSERT_TRUE (player.loadFile (constantWav ("dc.wav", 1000, 0.5f)));
    startPlaying();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        // The extra half sample keeps float rounding from pushing a marker below the sample meant.
        // For length 100 the markers fall at 200.5 and 300.5, which truncate to 200 and 300.
        player.loopStart = 200.5f / 1000.0f;
        player.loopEnd = (200.5f + (float) c.length) / 1000.0f;
        player.playPosition = 200.0;
        player.playing = true;
        const auto [l, r] = play (c.length, 1);
        for (int w = 0; w < c.length; ++w)
        {
            // With length 100 and fade 50, w = 0 is silent, w = 25 gives 0.25, w = 50 gives the
            // full 0.5, and w = 75 is back at 0.25. A region of one sample has no fade and plays
            // at full level.
            float expected = 0.5f;
            if (c.fade > 0 && w < c.fade)
                expected *= (float) w / (float) c.fade;
            else if (c.fade > 0 && w > c.length - c.fade)
                expected *= (float) (c.length - w) / (float) c.fade;
            ASSERT_NEAR (l[(size_t) w], expected, 1.0e-4f) << w;
            ASSERT_EQ (l[(size_t) w], r[(size_t) w]) << "a mono file plays on both sides";
        }
    }

    // A marker that is not a number counts as the material's edge.
    player.loopStart = std::numeric_limits<float>::quiet_NaN();
    player.loopEnd = 1.0f;
    player.playPosition = 500.0;
    const auto [l, r] = play (64);
    // With the whole file as the region, sample 510 is far from both edges and must come out at
    // full level.
    EXPECT_NEAR (l[10], 0.5f, 1.0e-4f);
}

TEST_F (PlayerTest, MonoBlockReceivesBothSidesAndGainFallsBackToTheParameter)
{
    ASSERT_TRUE (player.loadFile (wav ("a.wav", 2, 2000)));
    startPlaying();
    player.playPosition = 500.0;
    std::vector<float> mono (64, 0.0f);
    // Passing one buffer as both sides makes this a mono block, so left and right are added into
    // the same samples and the result is their sum.
    player.process (mono.data(), mono.data(), 64, 0.0f);
    EXPECT_NEAR (mono[10], zu::test::fixtureSample (0, 510) + zu::test::fixtureSample (1, 510), 1.0e-3f);

    params.set ("testPlayerGain", -6.0f);
    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    player.process (l.data(), r.data(), 64, playerParameterGain);
    // The mono block moved the position from 500 to 564, so index 10 reads sample 574. The
    // parameter's -6 dB scales it by about 0.501.
    EXPECT_NEAR (l[10], std::pow (10.0f, -0.3f) * zu::test::fixtureSample (0, 574), 1.0e-3f);
}

TEST_F (PlayerTest, FolderStepsFollowCaseInsensitiveOrderAndOnlyOnTheMessageThread)
{
    // Mixed-case names and extensions; a text file and a folder named like audio are not listed.
    const auto b = wav ("b.wav");
    wav ("A.WAV");
    wav ("C.Wav");
    wav ("d.flac.WAV");
    folder.getChildFile ("notes.txt").replaceWithText ("x");
    folder.getChildFile ("e.wav").createDirectory();

    ASSERT_TRUE (player.loadFile (b));
    const auto names = [this]
    {
        juce::StringArray list;
        for (const auto& f : player.getFileList())
            list.add (f.getFileName());
        return list;
    };
    // Plain byte order would put C.Wav before b.wav, since capitals sort first. Ignoring case puts
    // b.wav second, at index 1.
    EXPECT_EQ (names(), juce::StringArray ({ "A.WAV", "b.wav", "C.Wav", "d.flac.WAV" }));
    EXPECT_EQ (player.getCurrentIndex(), 1);

    // The press alone changes nothing: the file work waits for the message thread.
    press ("testPlayerNextFile");
    EXPECT_EQ (player.getCurrentFile(), b);
    player.handlePendingWork();
    EXPECT_EQ (player.getCurrentFile().getFileName(), "C.Wav");

    struct Step
    {
        const char* button;
        const char* expected;
    };
    const Step steps[] = {
        { "testPlayerNextFile", "d.flac.WAV" },
        { "testPlayerNextFile", "A.WAV" }, // wraps at the end
        { "testPlayerPrevFile", "d.flac.WAV" }, // and at the start
        { "testPlayerPrevFile", "C.Wav" },
    };
    for (const auto& s : steps)
    {
        press (s.button);
        player.handlePendingWork();
        EXPECT_EQ (player.getCurrentFile().getFileName(), s.expected) << s.button;
        // Just the last extension is dropped, so d.flac.WAV is shown as d.flac.
        EXPECT_EQ (player.getDisplayName(), juce::File (s.expected).getFileNameWithoutExtension());
    }

    // Two presses before the message thread runs step twice.
    press ("testPlayerNextFile");
    press ("testPlayerNextFile");
    player.handlePendingWork();
    EXPECT_EQ (player.getCurrentFile().getFileName(), "A.WAV");
}

#if ! defined(_WIN32)
TEST_F (PlayerTest, FolderStepsSkipPipesAndDevicesNamedLikeAudio)
{
    // A host automating "next file" froze on a pipe named like audio: opening it never returns.
    const auto a = wav ("a.wav");
    wav ("c.wav");
    // The name sorts between a.wav and c.wav, so a step from a.wav would meet the pipe first.
    // Opening a pipe for reading waits until something opens it for writing, which nothing here
    // does.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("b.wav").getFullPathName().toRawUTF8(), 0600), 0);
    // The link has an audio extension but leads to a device that delivers zeros without end, so
    // the extension alone cannot decide what is listed.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (folder.getChildFile ("b2.flac"), true));

    ASSERT_TRUE (player.loadFile (a));
    juce::StringArray names;
    for (const auto& f : player.getFileList())
        names.add (f.getFileName());
    ASSERT_EQ (names, juce::StringArray ({ "a.wav", "c.wav" }));

    press ("testPlayerNextFile");
    player.handlePendingWork();
    EXPECT_EQ (player.getCurrentFile().getFileName(), "c.wav");
    EXPECT_FALSE (player.loadFile (folder.getChildFile ("b.wav"))) << "chosen directly, a pipe is refused too";
    EXPECT_EQ (player.getCurrentFile().getFileName(), "c.wav");
}
#endif

TEST_F (PlayerTest, RandomFileNeedsASecondFileAndNeverRepeats)
{
    const auto only = wav ("only.wav");
    ASSERT_TRUE (player.loadFile (only));
    // With a single file there is no other choice, so the call leaves the current one in place.
    player.randomFile();
    EXPECT_EQ (player.getCurrentFile(), only);

    wav ("other.wav");
    wav ("third.wav");
    // Loading the file once more brings the two files written since then into the player's list.
    ASSERT_TRUE (player.loadFile (only));
    // A pick that could land on the current file would do so one time in three. Ten draws would
    // miss that with a chance of (2/3)^10, under 2 percent.
    for (int i = 0; i < 10; ++i)
    {
        const auto before = player.getCurrentFile();
        player.randomFile();
        EXPECT_NE (player.getCurrentFile(), before);
    }
}

TEST_F (PlayerTest, ShortTakesAreDiscardedLongerOnesBecomeTheMaterial)
{
    const auto file = wav ("a.wav", 2, 1000);
    ASSERT_TRUE (player.loadFile (file));

    pressRecord();
    EXPECT_TRUE (player.recording.load());
    recordConstant (100);
    pressRecord();
    EXPECT_FALSE (player.recording.load());
    EXPECT_EQ (player.getDisplayName(), "a") << "100 samples are discarded";
    EXPECT_EQ (player.getNumTotalSamples(), 1000);

    pressRecord();
    // 129 is two fades of 64 samples plus one, so the fade in and the fade out do not overlap.
    recordConstant (129);
    pressRecord();
    EXPECT_FALSE (player.recording.load());
    EXPECT_FALSE (player.playing.load());
    EXPECT_EQ (player.getDisplayName(), "Recording");
    // A take has no file behind it until it is saved, so the current file is empty although
    // material is present.
    EXPECT_EQ (player.getCurrentFile(), juce::File());
    EXPECT_EQ (player.getNumTotalSamples(), 129);
    EXPECT_EQ (player.getCurrentIndex(), 0) << "the folder list stays";

    // Faded in over the first 64 samples and out over the last 64; play it back with no region fade
    // getting in the way by reading it through a save.
    const auto saved = folder.getChildFile ("take.wav");
    ASSERT_TRUE (player.saveRecording (saved));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (saved));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> take (2, 129);
    reader->read (&take, 0, 129, 0, true, true);
    EXPECT_EQ (take.getSample (0, 0), 0.0f);
    // The fade in scales sample i by i / 64, so sample 32 has half of 0.5 and sample 64 is the
    // first at full level.
    EXPECT_NEAR (take.getSample (0, 32), 0.25f, 1.0e-5f);
    EXPECT_NEAR (take.getSample (0, 64), 0.5f, 1.0e-5f);
    EXPECT_NEAR (take.getSample (1, 64), -0.5f, 1.0e-5f);
    // The fade out begins at sample 65 with a factor of 1 and loses 1/64 a sample, so the last
    // one, 63 steps on, keeps 1/64 of its level.
    EXPECT_NEAR (take.getSample (0, 65), 0.5f, 1.0e-5f);
    EXPECT_NEAR (take.getSample (0, 128), 0.5f * (1.0f - 63.0f / 64.0f), 1.0e-5f);
}

TEST_F (PlayerTest, PlayOrReverseWhileRecordingDropsTheTake)
{
    ASSERT_TRUE (player.loadFile (wav ("a.wav", 2, 1000)));
    pressRecord();
    // 500 samples would be long enough to keep, so the missing take below is due to the play press
    // and not to its length.
    recordConstant (500);
    press ("testPlayerPlay");
    EXPECT_FALSE (player.recording.load());
    EXPECT_TRUE (player.playing.load());
    // The press has already ended the recording; this call shows that no leftover request turns
    // the 500 samples into the material.
    player.handlePendingWork();
    EXPECT_EQ (player.getDisplayName(), "a");
    EXPECT_EQ (player.getNumTotalSamples(), 1000);
}

TEST (TestAudioPlayerRecording, AnEmptyPlayerRecordsAndTheLimitFinishesTheTake)
{
    zu::test::TestParameters params;
    TestAudioPlayer player;
    player.prepare (playerRate, 512, 0.01); // 480 samples
    player.attach (&params.tree);
    // With no material and no recording there is nothing for a block to do. A recording alone is
    // enough to change that, as the check below shows.
    EXPECT_FALSE (player.needsProcessing());

    params.set ("testPlayerRecord", 1.0f);
    player.handlePendingWork();
    EXPECT_TRUE (player.recording.load());
    EXPECT_TRUE (player.needsProcessing());

    std::vector<float> l (1000, 0.25f), r (1000, 0.25f);
    // The block is longer than the 480-sample limit, so the recording has to end partway through
    // it.
    player.process (l.data(), r.data(), 1000, 0.0f);
    EXPECT_FALSE (player.recording.load()) << "the limit stops the recording";
    EXPECT_EQ (l[999], 0.25f) << "recording leaves the block unchanged";

    // The audio call stopped the recording, but the take becomes the material here, outside the
    // audio path.
    player.handlePendingWork();
    EXPECT_EQ (player.getNumTotalSamples(), 480) << "and takes it over like a record press";
    EXPECT_EQ (player.getDisplayName(), "Recording");
    EXPECT_FALSE (player.playing.load());
}

TEST_F (PlayerTest, SavingRoundTripsTheMaterialAndAdoptsTheFile)
{
    EXPECT_FALSE (player.saveRecording (folder.getChildFile ("none.wav"))) << "nothing to save";

    pressRecord();
    std::vector<float> l (4000), r (4000);
    for (int i = 0; i < 4000; ++i)
    {
        l[(size_t) i] = zu::test::fixtureSample (0, i);
        r[(size_t) i] = zu::test::fixtureSample (1, i);
    }
    // All 4000 samples go in as one block, well above the 512 given to prepare, and must still be
    // stored whole.
    player.process (l.data(), r.data(), 4000, 0.0f);
    pressRecord();

    // Saving over a longer file leaves only the saved material.
    const auto target = wav ("saved.wav", 2, 20000);
    ASSERT_TRUE (player.saveRecording (target));
    EXPECT_EQ (player.getCurrentFile(), target);
    EXPECT_EQ (player.getDisplayName(), "saved");
    EXPECT_EQ (player.getFileList().size(), 1) << "no temporary file is left beside it";

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (target));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 4000);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, playerRate);
    juce::AudioBuffer<float> back (2, 4000);
    reader->read (&back, 0, 4000, 0, true, true);
    // The range stays clear of the 64-sample fades at both ends of the take, where the saved
    // values differ from the input on purpose.
    for (int i = 100; i < 3900; i += 37)
    {
        EXPECT_NEAR (back.getSample (0, i), l[(size_t) i], 1.0e-6f) << i;
        EXPECT_NEAR (back.getSample (1, i), r[(size_t) i], 1.0e-6f) << i;
    }
}

TEST_F (PlayerTest, SavingIsRefusedWhileAFileIsStillLoading)
{
    // Long enough that the background part takes many chunks.
    const auto longFile = wav ("long.wav", 2, 3000000);
    ASSERT_TRUE (player.loadFile (longFile));
    // A fast machine may have finished the load by now, so the refusal is checked only when
    // loading is still under way.
    if (player.isLoading())
    {
        EXPECT_FALSE (player.saveRecording (folder.getChildFile ("early.wav")));
    }
    // loadFile returns before the whole file is in memory. Saving has to wait for the rest, or the
    // written file would be incomplete.
    ASSERT_TRUE (zu::test::waitFor ([this]
                                    { return ! player.isLoading(); }));
    EXPECT_TRUE (player.saveRecording (folder.getChildFile ("late.wav")));
}

TEST_F (PlayerTest, LoadsAreCappedAtTheRecordLengthAndFailuresKeepTheMaterial)
{
    TestAudioPlayer small;
    // 0.01 seconds at 48000 is 480 samples, less than half of the file loaded next.
    small.prepare (playerRate, 512, 0.01);
    ASSERT_TRUE (small.loadFile (wav ("a.wav", 2, 1000)));
    EXPECT_EQ (small.getNumTotalSamples(), 480);

    ASSERT_TRUE (player.loadFile (wav ("good.wav", 2, 1000)));
    press ("testPlayerPlay");
    const auto corrupt = folder.getChildFile ("corrupt.wav");
    // The text begins with the RIFF tag of a real wave file, so a look at the first four bytes
    // would not be enough to turn it down.
    corrupt.replaceWithText ("RIFF but not really a wave file");
    EXPECT_FALSE (player.loadFile (corrupt));
    EXPECT_FALSE (player.loadFile (folder.getChildFile ("missing.wav")));
    EXPECT_EQ (player.getDisplayName(), "good");
    EXPECT_EQ (player.getNumTotalSamples(), 1000);
    EXPECT_FALSE (player.playing.load()) << "an unreadable file stops playback";
    // No block ran before the failed loads, so playback starts at the beginning and output 150 is
    // sample 150, past the edge fade.
    player.playing = true;
    const auto [l, r] = play (200);
    EXPECT_NEAR (l[150], zu::test::fixtureSample (0, 150), 1.0e-3f) << "the old material still plays";
}

TEST (TestAudioPlayerMemory, TheRecordBufferTakesNoResidentMemoryBeforeItIsUsed)
{
    const auto before = residentBytes();
    auto player = std::make_unique<TestAudioPlayer>();
    // The size is 96000 * 999 samples, times two channels, times 4 bytes. Memory that is reserved
    // but untouched takes no physical pages, whereas clearing the buffer would touch all of it.
    player->prepare (96000.0, 512, 999.0); // 767 MB of address space
    const auto after = residentBytes();
    // The allowance is 16 MiB for the rest of the player, a small part of what the buffer would
    // take if it were resident.
    EXPECT_LT (after - before, 16L << 20);
}

TEST (TestAudioPlayerStress, NextFileSpamWhileProcessRunsThreaded)
{
    juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.createDirectory());
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (zu::test::writeWavFixture (folder.getChildFile ("f" + juce::String (i) + ".wav"), 1 + i % 2, 50000 + 20000 * i, playerRate));

    zu::test::TestParameters params;
    TestAudioPlayer player;
    player.prepare (playerRate, 256, 5.0);
    player.attach (&params.tree);
    ASSERT_TRUE (player.loadFile (folder.getChildFile ("f0.wav")));
    player.playing = true;

    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    std::thread audio ([&]
                       {
        std::vector<float> l (256), r (256);
        while (! stop.load())
        {
            // process adds to the block, so it is refilled each time; otherwise the sum would grow
            // from pass to pass.
            std::fill (l.begin(), l.end(), 0.1f);
            std::fill (r.begin(), r.end(), 0.1f);
            player.process (l.data(), r.data(), 256, 0.0f);
            for (auto v : l)
                if (! std::isfinite (v))
                    finite = false;
        } });

    for (int i = 0; i < 200; ++i)
    {
        // One step back for every two forward keeps the player moving through the folder and
        // across its ends.
        params.set (i % 3 == 0 ? "testPlayerPrevFile" : "testPlayerNextFile", 1.0f);
        params.set (i % 3 == 0 ? "testPlayerPrevFile" : "testPlayerNextFile", 0.0f);
        if (i % 7 == 0)
        {
            params.set ("testPlayerRecord", 1.0f);
            params.set ("testPlayerRecord", 0.0f);
        }
        if (i % 5 == 0)
            params.set ("testPlayerPlay", (float) (i % 2));
        // This thread plays the part of the message thread: it does the file work while the other
        // one is inside process.
        player.handlePendingWork();
        player.computeWaveformDisplay (64);
        // The result is not used. The call is here so that the position is read while both threads
        // are changing it.
        player.getPositionProportion();
    }
    stop = true;
    // The audio thread refers to the player and both flags, so it must be finished before they are
    // destroyed.
    audio.join();
    EXPECT_TRUE (finite.load());
}

TEST (TestAudioPlayerProcessor, PlaysAndRecordsThroughTheProcessor)
{
    juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("a.wav");
    ASSERT_TRUE (zu::test::writeWavFixture (file, 2, 48000, playerRate));

    zu::test::ProcessorDriver driver;
    auto& player = driver.processor.effectChain.testPlayer;
    driver.set ("testPlayerEnabled", 1.0f);
    ASSERT_TRUE (player.loadFile (file));
    driver.set ("testPlayerPlay", 1.0f);
    // The input is zero, so whatever comes out of the processor was added by the player.
    const auto silence = [] (int, int64_t)
    { return 0.0f; };
    const auto out = driver.run (4096, 512, 0, silence);
    // Later by the latency the host is told.
    const auto latency = (size_t) driver.processor.getLatencySamples();
    EXPECT_NEAR (out[2000 + latency], zu::test::fixtureSample (0, 2000), 2.0e-3f);
    EXPECT_NEAR (out[3000 + latency], zu::test::fixtureSample (0, 3000), 2.0e-3f);

    driver.set ("testPlayerEnabled", 0.0f);
    const auto off = driver.run (512, 512, 0, silence);
    EXPECT_EQ (*std::max_element (off.begin(), off.end()), 0.0f);

    // Record the input while enabled, then the take plays back.
    driver.set ("testPlayerEnabled", 1.0f);
    driver.set ("testPlayerRecord", 1.0f);
    // The driver does not stand in for the message thread here, so the test starts and later
    // finishes the take itself.
    player.handlePendingWork();
    ASSERT_TRUE (player.recording.load());
    driver.run (4096, 512, 0, [] (int, int64_t)
                { return 0.25f; });
    // The parameter is still at 1 from the first press, so it has to drop before a second rise can
    // finish the take.
    driver.set ("testPlayerRecord", 0.0f);
    driver.set ("testPlayerRecord", 1.0f);
    player.handlePendingWork();
    EXPECT_EQ (player.getDisplayName(), "Recording");
    // Eight blocks of 512 make 4096, so the take holds the whole run with no block lost at either
    // end.
    EXPECT_EQ (player.getNumTotalSamples(), 4096);
    // Play has been at 1 since the start of the test, so it too is lowered first to give a new
    // rise.
    driver.set ("testPlayerPlay", 0.0f);
    driver.set ("testPlayerPlay", 1.0f);
    const auto back = driver.run (2048, 512, 0, silence);
    // A constant take has the same value wherever it is read outside its fades, so the latency
    // need not be added to the index.
    EXPECT_NEAR (back[1000], 0.25f, 2.0e-3f);
}
