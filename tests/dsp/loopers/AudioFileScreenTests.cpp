#include <gtest/gtest.h>

#include "dsp/GraphicEQBands.h"
#include "dsp/loopers/AdvancedLooper.h"
#include "dsp/loopers/AudioFileScreen.h"
#include "dsp/loopers/AudioFixtures.h"
#include "dsp/loopers/CraftedAudioFiles.h"
#include "dsp/loopers/Looper.h"
#include "dsp/loopers/TestAudioPlayer.h"
#include "support/TemporaryFolder.h"

#include <vector>

#if ! defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

using zu::ScreenedAudioFile;
namespace crafted = zu::test::crafted;

namespace
{
struct AudioFileScreenTest : ::testing::Test
{
    zu::test::TemporaryFolder temporary;
    const juce::File& folder = temporary.get();

    juce::File craft (const juce::String& name, const juce::MemoryBlock& bytes) { return crafted::write (folder.getChildFile (name), bytes); }

    // Whether each opener in the product takes the file: both loopers, the player, the matching.
    struct Openers
    {
        bool looper, advancedLooper, player, impulseResponse;
    };

    static Openers openWithEveryOpener (const juce::File& file)
    {
        zu::dsp::Looper looper;
        looper.prepare (8000.0, 2.0);
        zu::dsp::AdvancedLooper advanced;
        advanced.prepare (8000.0, 2.0, 64);
        zu::TestAudioPlayer player;
        player.prepare (8000.0, 64, 2.0);
        std::vector<float> samples;
        double fileRate = 0.0;
        return { looper.loadFile (file),
                 advanced.loadFileIntoSlot (0, file),
                 player.loadFile (file),
                 zu::dsp::GraphicEqBands::readImpulseResponse (file, 1000, samples, fileRate).wasOk() };
    }
};
} // namespace

// Each of these once crashed, hung or committed gigabytes inside JUCE's readers.
TEST_F (AudioFileScreenTest, HeadersJucesReadersMishandleAreRefusedByEveryOpener)
{
    crafted::WavShape hugeClaim;
    hugeClaim.channels = 64;
    hugeClaim.bits = 8;
    hugeClaim.frames = 1;
    hugeClaim.claimedDataBytes = 0xffffffff;
    crafted::WavShape wideFrame;
    wideFrame.channels = 1921;
    wideFrame.bits = 24;
    wideFrame.frames = 2;
    crafted::WavShape undefinedSpeakers;
    undefinedSpeakers.format = 0xfffe;
    undefinedSpeakers.channelMask = 0xffffffff;
    crafted::WavShape speakerAboveTheDefined = undefinedSpeakers;
    speakerAboveTheDefined.channelMask = 0x40003;
    crafted::WavShape zeroBits;
    zeroBits.bits = 0;

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        size_t expectedSize;
    };
    const Case cases[] = {
        { "zero-bits.aiff", crafted::aiffWithoutSoundData (1, 16, 0), 98 }, // division by zero
        { "claims-4gb.wav", crafted::wav (hugeClaim), 108 }, // 25 GB at 96 kHz
        { "1921-channels.wav", crafted::wav (wideFrame), 0 }, // read loop without progress
        { "mask-all-bits.wav", crafted::wav (undefinedSpeakers), 0 }, // out-of-range enum
        { "mask-bit-18.wav", crafted::wav (speakerAboveTheDefined), 0 },
        { "zero-bits.wav", crafted::wav (zeroBits), 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.expectedSize > 0)
        {
            ASSERT_EQ (c.bytes.getSize(), c.expectedSize);
        }
        const auto file = craft (c.name, c.bytes);
        const auto screened = ScreenedAudioFile::open (file, ScreenedAudioFile::maxChannels);
        EXPECT_FALSE (screened.isOpen());
        EXPECT_TRUE (screened.getError().isNotEmpty());
        const auto taken = openWithEveryOpener (file);
        EXPECT_FALSE (taken.looper);
        EXPECT_FALSE (taken.advancedLooper);
        EXPECT_FALSE (taken.player);
        EXPECT_FALSE (taken.impulseResponse);
    }
}

TEST_F (AudioFileScreenTest, LayoutsAndLengthsAreTakenAsFarAsTheFileBacksThem)
{
    struct Case
    {
        int channels, frames;
        juce::int64 claimedBytes;
        int channelLimit;
        bool accepted;
    };
    const Case cases[] = {
        { 1, 100, -1, 2, true },
        { 2, 100, -1, 2, true },
        { 3, 100, -1, 2, false }, // the loopers and the player play mono or stereo
        { 3, 100, -1, ScreenedAudioFile::maxChannels, true }, // the matching reads the first channel
        { 65, 10, -1, ScreenedAudioFile::maxChannels, false },
        { 2, 100, 100 * 4 * 1000, 2, false }, // claims a thousand times what follows
        { 2, 100, 50 * 4, 2, true }, // claims less than is there: the claim holds
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels, " << c.claimedBytes << " claimed, limit " << c.channelLimit);
        crafted::WavShape shape;
        shape.channels = c.channels;
        shape.frames = c.frames;
        shape.claimedDataBytes = c.claimedBytes;
        const auto screened = ScreenedAudioFile::open (craft ("layout.wav", crafted::wav (shape)), c.channelLimit);
        ASSERT_EQ (screened.isOpen(), c.accepted) << screened.getError();
        if (c.accepted)
        {
            EXPECT_EQ (screened.getLength(), c.claimedBytes >= 0 ? c.claimedBytes / (2 * c.channels) : c.frames);
        }
    }

    // Files JUCE wrote itself pass in every basic format.
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    for (auto* format : std::initializer_list<juce::AudioFormat*> { &wav, &aiff, &flac, &ogg })
    {
        SCOPED_TRACE (format->getFormatName());
        const auto file = folder.getChildFile ("good" + format->getFileExtensions()[0]);
        ASSERT_TRUE (zu::test::writeFixture (*format, file, zu::test::fixtureAudio (2, 5000), 44100.0, 16, format == &ogg ? 5 : 0));
        const auto screened = ScreenedAudioFile::open (file, 2);
        ASSERT_TRUE (screened.isOpen()) << screened.getError();
        EXPECT_EQ (screened.getLength(), 5000);
    }

    // MP3 frames in each channel mode, intensity stereo too, read as the silence they hold.
    for (const auto& [mode, channels] : { std::pair { 0x00, 2 }, std::pair { 0x50, 2 }, std::pair { 0xc0, 1 } })
    {
        SCOPED_TRACE (mode);
        const auto screened = ScreenedAudioFile::open (craft ("frames.mp3", crafted::silentMp3 ((juce::uint8) mode, 12)), 2);
        ASSERT_TRUE (screened.isOpen()) << screened.getError();
        EXPECT_EQ ((int) screened.getReader()->numChannels, channels);
        ASSERT_GT (screened.getLength(), 0);
        EXPECT_LE (screened.getLength(), 12 * 1152);
        juce::AudioBuffer<float> audio (channels, (int) screened.getLength());
        ASSERT_TRUE (screened.getReader()->read (&audio, 0, audio.getNumSamples(), 0, true, true));
        EXPECT_EQ (audio.getMagnitude (0, audio.getNumSamples()), 0.0f);
    }
}

#if ! defined(_WIN32)
TEST_F (AudioFileScreenTest, OnlyRegularFilesAreOpenedSoPipesAndDevicesNeverBlock)
{
    const auto pipe = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = folder.getChildFile ("zero.wav");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zero, true));

    for (const auto& file : { pipe, zero, folder })
    {
        SCOPED_TRACE (file.getFileName());
        EXPECT_FALSE (ScreenedAudioFile::open (file, 2).isOpen());
        const auto taken = openWithEveryOpener (file);
        EXPECT_FALSE (taken.looper || taken.advancedLooper || taken.player || taken.impulseResponse);
    }
}
#endif
