/*
 * Checks how audio files reach a buffer: load reads a first part before it returns, and a
 * background thread brings the rest in chunks, calling onChunkLoaded after each. Fixture files
 * hold samples that fixtureSample can compute again, so the loaded content can be compared with
 * them. Threaded loads are waited for until isFullyLoaded holds and isLoading does not. Other
 * tests cover refused files, length limits, stopped or replaced loads, and files that are cut,
 * replaced or deleted on the way.
 */
#include <gtest/gtest.h>

#include "dsp/loopers/AudioFileLoader.h"
#include "dsp/loopers/AudioFixtures.h"
#include "dsp/loopers/Looper.h"

#include <atomic>
#include <limits>

using zu::AudioFileLoader;

namespace
{
struct AudioFileLoaderTest : ::testing::Test
{
    juce::TemporaryFile folderHolder;
    juce::File folder;
    AudioFileLoader loader;
    juce::AudioBuffer<float> destination;

    void SetUp() override
    {
        // TemporaryFile only picks an unused path; the directory itself has to be made here.
        folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override
    {
        // The load has to end first: it may still be reading from the folder, and destination is
        // destroyed before loader, as members go in reverse order of declaration.
        loader.stop();
        folder.deleteRecursively();
    }

    juce::File wavFile (const juce::String& name, int channels, int samples)
    {
        auto file = folder.getChildFile (name);
        // Not ASSERT_TRUE: a fatal gtest assertion returns without a value and does not compile in
        // a function that has to return one.
        EXPECT_TRUE (zu::test::writeWavFixture (file, channels, samples));
        return file;
    }
};

void expectFixtureContent (const juce::AudioBuffer<float>& audio, int samples, float tolerance)
{
    // Every 97th sample is compared, which makes 310 per channel for 30000. A failing ASSERT
    // leaves only this helper, not the test that called it.
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < samples; i += 97)
            ASSERT_NEAR (audio.getSample (ch, i), zu::test::fixtureSample (ch, i), tolerance) << "channel " << ch << " sample " << i;
}

// An MP3 of a stereo fixture of the given length. libmpg123 reads the encoder's delay and padding
// from its tag and leaves them out: the length is the source's and its sine is in place. JUCE's
// decoder (which corrupts memory on crafted intensity-stereo frames) keeps both, so this also
// tells it apart.
void expectLoadedMp3OfFixture (const juce::File& mp3, int samples)
{
    AudioFileLoader loader;
    juce::AudioBuffer<float> audio;
    // The 0 sets no length limit, and the last argument asks for a first part as long as the
    // source.
    ASSERT_TRUE (loader.load (mp3, audio, 0, samples));
    ASSERT_TRUE (zu::test::waitFor ([&]
                                    { return loader.isFullyLoaded() && ! loader.isLoading(); }));
    ASSERT_EQ (audio.getNumChannels(), 2);
    EXPECT_EQ (loader.totalSamples.load(), samples);
    EXPECT_GT (audio.getMagnitude (0, samples / 4, samples / 2), 0.2f);
    for (int ch = 0; ch < 2; ++ch)
    {
        // Keeps the largest deviation over the middle three quarters, samples 5512 to 38586 of
        // 44100; the first and last eighth do not count.
        float error = 0.0f;
        for (int i = samples / 8; i < samples * 7 / 8; ++i)
            error = std::max (error, std::abs (audio.getSample (ch, i) - zu::test::fixtureSample (ch, i)));
        EXPECT_LT (error, 0.1f) << "the source's sine in place in channel " << ch;
    }
    // audio was declared after loader and is destroyed first, so the load has to be over by then.
    loader.stop();
}
} // namespace

TEST_F (AudioFileLoaderTest, LoadsEveryBasicFormatWrittenByJuceThreaded)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case
    {
        juce::AudioFormat* format;
        const char* name;
        int quality;
        float tolerance;
    };
    // Ogg is lossy: its content is only checked for being there, its length exactly.
    const Case cases[] = { { &wav, "a.wav", 0, 1.0e-4f }, { &aiff, "a.aiff", 0, 1.0e-4f }, { &flac, "a.flac", 0, 1.0e-4f }, { &ogg, "a.ogg", 5, 0.2f } };

    constexpr int samples = 50000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (zu::test::writeFixture (*c.format, file, zu::test::fixtureAudio (2, samples), 44100.0, 16, c.quality));

        juce::AudioBuffer<float> audio;
        AudioFileLoader formatLoader;
        // Only 1000 of the 50000 samples are asked for up front, so the background part runs for
        // each format too.
        ASSERT_TRUE (formatLoader.load (file, audio, 0, 1000));
        ASSERT_TRUE (zu::test::waitFor ([&]
                                        { return formatLoader.isFullyLoaded() && ! formatLoader.isLoading(); }));
        EXPECT_EQ (audio.getNumChannels(), 2);
        EXPECT_EQ (formatLoader.totalSamples.load(), samples);
        EXPECT_EQ (audio.getNumSamples(), samples);
        expectFixtureContent (audio, samples - 2000, c.tolerance);
        // Ogg's tolerance of 0.2 is wide, so the level in the middle is checked as well.
        EXPECT_GT (audio.getMagnitude (0, samples / 2, 1000), 0.1f);
    }
}

TEST_F (AudioFileLoaderTest, LoadsMp3Threaded)
{
    const auto source = wavFile ("source.wav", 2, 44100);
    const auto mp3 = folder.getChildFile ("a.mp3");
    // The encoder is an outside program, so its absence skips the test instead of failing it; the
    // stored MP3 below goes through the same checks.
    if (! zu::test::makeMp3Fixture (source, mp3))
        GTEST_SKIP() << "lame does not run here";
    expectLoadedMp3OfFixture (mp3, 44100);
}

// The same check where lame cannot run (under Wine): lame 3.100's output for the fixture's first
// 22050 samples (16-bit WAV, -b 128).
TEST_F (AudioFileLoaderTest, LoadsStoredMp3Threaded)
{
    expectLoadedMp3OfFixture (juce::File (VELMORIC2_TEST_DATA_DIR "/fixture_sine_22050.mp3"), 22050);
}

TEST_F (AudioFileLoaderTest, ShortFileLoadsAtOnceWithoutAThreadThreaded)
{
    EXPECT_EQ (loader.getProgress(), 1.0f) << "nothing loaded counts as complete";
    EXPECT_TRUE (loader.isFullyLoaded());

    // A plain int will do: 30000 samples fit into the first part of 44100, so no thread should be
    // there to call back.
    int chunks = 0;
    loader.onChunkLoaded = [&]
    { ++chunks; };
    ASSERT_TRUE (loader.load (wavFile ("short.wav", 2, 30000), destination, 0, 44100));
    EXPECT_FALSE (loader.isLoading());
    EXPECT_EQ (loader.getProgress(), 1.0f);
    EXPECT_TRUE (loader.isFullyLoaded());
    EXPECT_EQ (chunks, 0);
    expectFixtureContent (destination, 30000, 1.0e-4f);
}

TEST_F (AudioFileLoaderTest, LongFileArrivesInChunksAfterTheFirstPartThreaded)
{
    // The callback runs on the loading thread, hence the atomic. It refers to this local, so the
    // load has to be over before the test returns; the wait below sees to that.
    std::atomic<int> chunks { 0 };
    loader.onChunkLoaded = [&]
    { ++chunks; };
    ASSERT_TRUE (loader.load (wavFile ("long.wav", 2, 100000), destination, 0, 44100));
    // At least, not exactly: the thread may already have added a chunk.
    EXPECT_GE (loader.loadedSamples.load(), 44100);
    EXPECT_EQ (loader.totalSamples.load(), 100000);

    ASSERT_TRUE (zu::test::waitFor ([&]
                                    { return loader.isFullyLoaded() && ! loader.isLoading(); }));
    EXPECT_EQ (chunks.load(), 3) << "22050 + 22050 + 11850";
    expectFixtureContent (destination, 100000, 1.0e-4f);
}

TEST_F (AudioFileLoaderTest, LengthCapAndChannelLayoutsThreaded)
{
    struct Case
    {
        int channels, fileSamples, maxSamples, expectedSamples;
    };
    // A maximum of 0 takes the whole file. Loader and destination are shared by the cases, so each
    // load has to reshape what the one before left: two channels, then one, then six.
    const Case cases[] = { { 2, 5000, 1000, 1000 }, { 2, 5000, 0, 5000 }, { 1, 3000, 0, 3000 }, { 6, 2000, 0, 2000 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels, max " << c.maxSamples);
        const auto file = wavFile ("layout" + juce::String (c.channels) + "_" + juce::String (c.maxSamples) + ".wav", c.channels, c.fileSamples);
        ASSERT_TRUE (loader.load (file, destination, c.maxSamples, 44100));
        EXPECT_EQ (destination.getNumChannels(), c.channels);
        EXPECT_EQ (destination.getNumSamples(), c.expectedSamples);
        EXPECT_EQ (loader.totalSamples.load(), c.expectedSamples);
        EXPECT_TRUE (loader.isFullyLoaded());
    }
}

TEST_F (AudioFileLoaderTest, UnreadableInputFailsAndKeepsWhatWasThereThreaded)
{
    // A good load comes first so that the refused ones have something to leave alone: both the
    // buffer and totalSamples must stay at 1000.
    ASSERT_TRUE (loader.load (wavFile ("good.wav", 2, 1000), destination, 0, 44100));
    auto garbage = folder.getChildFile ("garbage.wav");
    ASSERT_TRUE (garbage.replaceWithText ("RIFF this is not audio at all"));

    for (const auto& file : { folder.getChildFile ("missing.wav"), folder, garbage })
    {
        EXPECT_FALSE (loader.load (file, destination, 0, 44100)) << file.getFullPathName();
        EXPECT_EQ (destination.getNumSamples(), 1000);
        EXPECT_EQ (loader.totalSamples.load(), 1000);
    }
}

TEST (AudioFileLoaderLength, CorruptLengthsAreClampedInSixtyFourBits)
{
    struct Case
    {
        juce::int64 length;
        int maxSamples, expected;
    };
    // -1 marks a length that cannot be used. The maximum has to be applied before narrowing to
    // int: 1 << 40 has only zeros in its low 32 bits and would narrow to 0, but limited first it
    // gives 47952000.
    const Case cases[] = {
        { 1000, 0, 1000 },
        { 1000, 500, 500 },
        { -5, 0, -1 },
        { (juce::int64) std::numeric_limits<int>::max() + 1, 0, -1 },
        { (juce::int64) 1 << 40, 47952000, 47952000 },
        { (juce::int64) 0xffffffff, 0, -1 }, // would narrow to -1 in 32 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ (AudioFileLoader::usableLength (c.length, c.maxSamples), c.expected) << c.length;
}

TEST_F (AudioFileLoaderTest, StoppedOrReplacedLoadEndsEarlyThreaded)
{
    const auto big = wavFile ("big.wav", 2, 2000000);
    // With 100 of 2000000 samples read up front, the stop is meant to find the load still running;
    // the checks below depend on that.
    ASSERT_TRUE (loader.load (big, destination, 0, 100));
    loader.stop();
    EXPECT_FALSE (loader.isLoading());
    EXPECT_LT (loader.loadedSamples.load(), loader.totalSamples.load());
    EXPECT_LT (loader.getProgress(), 1.0f);

    // A second load while the first runs stops it before resizing the destination.
    ASSERT_TRUE (loader.load (big, destination, 0, 100));
    ASSERT_TRUE (loader.load (wavFile ("small.wav", 1, 500), destination, 0, 44100));
    EXPECT_EQ (destination.getNumChannels(), 1);
    EXPECT_EQ (destination.getNumSamples(), 500);
    EXPECT_TRUE (loader.isFullyLoaded());
}

namespace
{
// Cuts a file down to its first bytes while a reader may hold it open.
void truncateFile (const juce::File& file, juce::int64 bytes)
{
    // FileOutputStream opens an existing file without emptying it, and truncate cuts at the
    // current position, so setPosition decides how many bytes stay.
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (out.setPosition (bytes));
    ASSERT_TRUE (out.truncate().wasOk());
}
} // namespace

TEST_F (AudioFileLoaderTest, FileCutShortWhileLoadingIsReportedAndTheLoopIsNotSavedThreaded)
{
    // About 180 chunks with a pause after each: a cut back to the part read before loadFile returns
    // lands while the reader is still on its way, however late the cut comes within that time (a
    // busy Wine run once came later than 90 chunks took).
    constexpr int samples = 4000000;
    const auto big = wavFile ("big.wav", 2, samples);
    zu::dsp::Looper looper;
    looper.prepare (44100.0, 100.0);
    ASSERT_TRUE (looper.loadFile (big));
    truncateFile (big, 44 + 4 * zu::dsp::Looper::initialLoadSamples);
    ASSERT_TRUE (zu::test::waitFor ([&]
                                    { return looper.fileLoader.isFullyLoaded() && ! looper.fileLoader.isLoading(); }));
    EXPECT_FALSE (looper.saveRecording (folder.getChildFile ("saved.wav"))) << "the second half is silence, not the file";
    EXPECT_FALSE (folder.getChildFile ("saved.wav").exists());

    // The same through the loader, cut right after its first chunk, and a complete load after it is
    // whole again.
    const auto second = wavFile ("second.wav", 2, samples);
    // std::exchange returns the old value, so only the first chunk triggers the cut. About 100000
    // frames of 4 bytes remain, so the reader gets past that chunk and then runs out of data.
    loader.onChunkLoaded = [&second, cut = false]() mutable
    {
        if (! std::exchange (cut, true))
            truncateFile (second, 44 + 4 * 100000);
    };
    ASSERT_TRUE (loader.load (second, destination, 0, 1000));
    ASSERT_TRUE (zu::test::waitFor ([&]
                                    { return loader.isFullyLoaded() && ! loader.isLoading(); }));
    // isFullyLoaded turned true for the cut file as well, or the wait would have failed: it tells
    // that the load ran to its end. fellShort tells that the file did not deliver everything.
    EXPECT_TRUE (loader.fellShort());
    // The callback holds a reference to second. It is dropped here, where the wait above has made
    // sure that no load is running.
    loader.onChunkLoaded = {};
    ASSERT_TRUE (loader.load (wavFile ("whole.wav", 2, 100000), destination, 0, 1000));
    ASSERT_TRUE (zu::test::waitFor ([&]
                                    { return loader.isFullyLoaded() && ! loader.isLoading(); }));
    // The flag belongs to the latest load, so a complete one must clear what the cut file left.
    EXPECT_FALSE (loader.fellShort());
}

#if ! defined(_WIN32)
TEST_F (AudioFileLoaderTest, FileReplacedOrDeletedWhileLoadingStillArrivesWholeThreaded)
{
    // The load keeps reading the file it opened, never a file put in its place.
    constexpr int samples = 1000000;
    // On POSIX systems an open file stays readable after its name is removed or given to another
    // file, and both rounds rely on it. The replacement is mono with 100 samples, so reading it
    // instead could not pass the checks below.
    for (const bool replace : { true, false })
    {
        SCOPED_TRACE (replace ? "replaced" : "deleted");
        const auto file = wavFile ("moving.wav", 2, samples);
        ASSERT_TRUE (loader.load (file, destination, 0, 1000));
        if (replace)
            ASSERT_TRUE (wavFile ("other.wav", 1, 100).moveFileTo (file));
        else
            ASSERT_TRUE (file.deleteFile());
        ASSERT_TRUE (zu::test::waitFor ([&]
                                        { return loader.isFullyLoaded() && ! loader.isLoading(); }));
        EXPECT_FALSE (loader.fellShort());
        EXPECT_EQ (destination.getNumSamples(), samples);
        expectFixtureContent (destination, samples, 1.0e-4f);
    }
}
#endif
