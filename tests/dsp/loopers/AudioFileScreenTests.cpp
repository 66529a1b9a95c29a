/*
 * Writes broken, oversized and odd audio files into a temporary folder and checks which of them
 * ScreenedAudioFile::open takes. A crafted file is built in memory, written by craft() and opened;
 * a refused one must leave isOpen() false, an accepted one must report the right length or
 * samples. Where no opener may behave differently from the screen, openWithEveryOpener() hands the
 * same file to both loopers, the player and the impulse response reader. Files with added metadata
 * are compared bit for bit with a plain reference. Several loops reuse one file name, so a
 * screened file lives only within one pass.
 */
#include <gtest/gtest.h>

#include "dsp/GraphicEQBands.h"
#include "dsp/loopers/AdvancedLooper.h"
#include "dsp/loopers/AudioFileScreen.h"
#include "dsp/loopers/AudioFixtures.h"
#include "dsp/loopers/CraftedAudioFiles.h"
#include "dsp/loopers/Looper.h"
#include "dsp/loopers/TestAudioPlayer.h"
#include "support/AllocationCounter.h"
#include "support/TemporaryFolder.h"

#include <cstring>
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
    // Declared after temporary because members are initialised in declaration order and this
    // reference is taken from it.
    const juce::File& folder = temporary.get();

    // Replaces whatever the name held before, so a loop can write "layout.wav" or "crafted.flac"
    // anew on each pass.
    juce::File craft (const juce::String& name, const juce::MemoryBlock& bytes) { return crafted::write (folder.getChildFile (name), bytes); }

    // Whether each opener in the product takes the file: both loopers, the player, the matching.
    struct Openers
    {
        // The order must match the braces in openWithEveryOpener(): four bools swapped there would
        // still compile and blame the wrong opener.
        bool looper, advancedLooper, player, impulseResponse;
    };

    // Builds fresh openers for each file, so an earlier load cannot colour the next answer. The
    // calls sit in a braced list, not in a chain of &&, so each opener is tried even after another
    // has refused.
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
    // One frame of 64 one-byte channels is 64 bytes, yet the data chunk claims 0xffffffff:
    // 4294967295 / 64 gives 67108863 whole frames where one exists. claimedDataBytes is 64 bits
    // wide, so the value stays positive and is not mistaken for the -1 that means unset.
    crafted::WavShape hugeClaim;
    hugeClaim.channels = 64;
    hugeClaim.bits = 8;
    hugeClaim.frames = 1;
    hugeClaim.claimedDataBytes = 0xffffffff;
    // A frame takes 1921 * 24 / 8 = 5763 bytes. Both frames are really there, so the width is
    // tested and not a false length.
    crafted::WavShape wideFrame;
    wideFrame.channels = 1921;
    wideFrame.bits = 24;
    wideFrame.frames = 2;
    // wav() writes the channel mask only for format 0xfffe, so the mask needs this format to reach
    // the file. All 32 bits are set, though only the lowest 18 name a speaker.
    crafted::WavShape undefinedSpeakers;
    undefinedSpeakers.format = 0xfffe;
    undefinedSpeakers.channelMask = 0xffffffff;
    // Copied to keep the extensible format. 0x40003 is front left and right plus bit 18, the first
    // one past the named speakers, so refusing just the all-ones mask would not be enough.
    crafted::WavShape speakerAboveTheDefined = undefinedSpeakers;
    speakerAboveTheDefined.channelMask = 0x40003;
    // Zero bits make the block align 0, so the sixteen default frames add up to an empty data
    // chunk.
    crafted::WavShape zeroBits;
    zeroBits.bits = 0;

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        // Zero means the size is not checked. 98 is 8 for FORM, 4 for AIFF, 26 for COMM and 60 for
        // ANNO; 108 is 8 for RIFF, 4 for WAVE, 24 for the format chunk, 8 for the data header and
        // 64 for the frame.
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
        // Asks for the highest limit, so that a file is not refused merely for having more than
        // two channels.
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
        // Goes into the data chunk's length field; -1 lets wav() write the true size.
        juce::int64 claimedBytes;
        int channelLimit;
        bool accepted;
    };
    // At 16 bits a stereo frame is 4 bytes, so 100 frames hold 400. A claim of 400000 is refused,
    // while a claim of 200 is taken and gives 50 frames.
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
            // The 2 is the sample size in bytes, from WavShape's default of 16 bits; a case with
            // other bits would need another divisor.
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
        // The last argument is a quality index, 5 for Ogg Vorbis and 0 for the others. Vorbis is
        // lossy, so only the length is compared across the four formats, not the samples.
        ASSERT_TRUE (zu::test::writeFixture (*format, file, zu::test::fixtureAudio (2, 5000), 44100.0, 16, format == &ogg ? 5 : 0));
        const auto screened = ScreenedAudioFile::open (file, 2);
        ASSERT_TRUE (screened.isOpen()) << screened.getError();
        EXPECT_EQ (screened.getLength(), 5000);
    }

    // MP3 frames in each channel mode, intensity stereo too, read as the silence they hold.
    for (const auto& [mode, channels] : { std::pair { 0x00, 2 }, std::pair { 0x50, 2 }, std::pair { 0xc0, 1 } })
    {
        SCOPED_TRACE (mode);
        // Twelve frames of 144 * 128000 / 44100 = 417 bytes make a file of 5004 bytes.
        const auto screened = ScreenedAudioFile::open (craft ("frames.mp3", crafted::silentMp3 ((juce::uint8) mode, 12)), 2);
        ASSERT_TRUE (screened.isOpen()) << screened.getError();
        EXPECT_EQ ((int) screened.getReader()->numChannels, channels);
        // Asserted before the buffer is sized from it: an empty buffer has no magnitude either and
        // would pass as silence.
        ASSERT_GT (screened.getLength(), 0);
        // An MPEG-1 Layer III frame decodes to 1152 samples, so twelve give at most 13824; the
        // exact count is left to the decoder.
        EXPECT_LE (screened.getLength(), 12 * 1152);
        juce::AudioBuffer<float> audio (channels, (int) screened.getLength());
        ASSERT_TRUE (screened.getReader()->read (&audio, 0, audio.getNumSamples(), 0, true, true));
        EXPECT_EQ (audio.getMagnitude (0, audio.getNumSamples()), 0.0f);
    }
}

namespace
{
// Metadata chunk bodies as a hostile file declares them: counts far beyond what a real file holds.
juce::MemoryBlock repeatedRecords (juce::MemoryOutputStream&& head, int count, int recordBytes)
{
    // Appends the records after what head already holds. Each starts with its index cut to 8 bits,
    // so record 256 starts with 0 again, and the rest of it is zero.
    for (int i = 0; i < count * recordBytes; ++i)
        head.writeByte ((char) (i % recordBytes == 0 ? i / recordBytes : 0));
    return head.getMemoryBlock();
}

juce::MemoryBlock wavCuePoints (int count)
{
    juce::MemoryOutputStream head;
    // The count is true to the body: 3000 points give 4 + 3000 * 24 = 72004 bytes.
    head.writeInt (count);
    return repeatedRecords (std::move (head), count, 24);
}

juce::MemoryBlock wavSampleLoops (int count)
{
    juce::MemoryOutputStream head;
    for (int field = 0; field < 9; ++field)
        head.writeInt (field == 7 ? count : 0); // the eighth field counts the loops
    return repeatedRecords (std::move (head), count, 24);
}

// Labels whose length leaves no room for their identifier: JUCE read the rest of the file for each.
juce::MemoryBlock wavEmptyLabels (int count)
{
    juce::MemoryOutputStream body;
    body.write ("adtl", 4);
    for (int i = 0; i < count; ++i)
    {
        body.write ("labl", 4);
        body.writeInt (0);
    }
    return body.getMemoryBlock();
}

juce::MemoryBlock bigEndianCount (int count)
{
    juce::MemoryOutputStream body;
    // 65535 becomes -1 as a short and is written as ff ff, which an unsigned reader takes as 65535
    // again. No records follow the count.
    body.writeShortBigEndian ((short) count);
    return body.getMemoryBlock();
}

// Needs an open file, as the reader is dereferenced without a check; callers assert isOpen()
// first.
juce::AudioBuffer<float> readWhole (const ScreenedAudioFile& screened)
{
    juce::AudioBuffer<float> audio ((int) screened.getReader()->numChannels, (int) screened.getLength());
    screened.getReader()->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}
} // namespace

// Counts and sizes JUCE's readers take on trust from metadata chunks, which nothing here reads:
// the reader must see none of it, and the sound beside it must still open as it is.
TEST_F (AudioFileScreenTest, MetadataChunksNeverReachJucesReadersAndTheSoundStillOpens)
{
    // A case and its reference both come from here, so they hold the same 300 frames and differ
    // only in the chunks before them.
    const auto wavWith = [] (std::vector<crafted::Chunk> chunks)
    {
        crafted::WavShape shape;
        shape.frames = 300;
        shape.chunksBeforeData = std::move (chunks);
        return crafted::wav (shape);
    };
    // Chosen for the total size: 8 for FORM, 4 for AIFF, 26 for COMM, 10 for the MARK chunk, 16
    // before the samples and 2 * 515 = 1030 of sound make 1094.
    constexpr int aiffFrames = 515;

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes, withoutMetadata;
    };
    const Case cases[] = {
        // The reported file: 1094 bytes, 65535 markers declared in a chunk of two.
        { "mark-65535.aiff", crafted::aiff (aiffFrames, { { "MARK", bigEndianCount (65535) } }), crafted::aiff (aiffFrames, {}) },
        { "comt-65535.aiff", crafted::aiff (aiffFrames, { { "COMT", bigEndianCount (65535) } }), crafted::aiff (aiffFrames, {}) },
        { "cue-3000.wav", wavWith ({ { "cue ", wavCuePoints (3000) } }), wavWith ({}) },
        { "smpl-3000.wav", wavWith ({ { "smpl", wavSampleLoops (3000) } }), wavWith ({}) },
        { "labl-3000.wav", wavWith ({ { "LIST", wavEmptyLabels (3000) } }), wavWith ({}) },
    };
    ASSERT_EQ (cases[0].bytes.getSize(), 1094u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto reference = ScreenedAudioFile::open (craft (juce::String ("reference-") + c.name, c.withoutMetadata), 2);
        ASSERT_TRUE (reference.isOpen()) << reference.getError();

        const auto file = craft (c.name, c.bytes);
        // Started after craft() and read right after open(), so neither writing the file nor the
        // assertions are counted.
        zu::test::AllocationCounter allocations;
        const auto screened = ScreenedAudioFile::open (file, 2);
        const auto allocated = allocations.count();
        ASSERT_TRUE (screened.isOpen()) << screened.getError();
        EXPECT_EQ (screened.getReader()->metadataValues.size(), 0);
        EXPECT_LT (allocated, 1000u) << "JUCE's reader built a metadata map";
        // Must hold before the comparison below, which takes its byte count from audio and would
        // read past a shorter reference.
        ASSERT_EQ (screened.getLength(), reference.getLength());
        const auto audio = readWhole (screened);
        const auto expected = readWhole (reference);
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            EXPECT_EQ (std::memcmp (audio.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * (size_t) audio.getNumSamples()), 0);

        const auto taken = openWithEveryOpener (file);
        EXPECT_TRUE (taken.looper && taken.advancedLooper && taken.player && taken.impulseResponse);
    }
}

namespace
{
// A FLAC file as JUCE writes it with one more metadata block after its own, the last one.
juce::MemoryBlock flacWithBlock (const juce::MemoryBlock& flac, int type, const juce::MemoryBlock& body, juce::uint32 declaredLength)
{
    const auto* bytes = static_cast<const juce::uint8*> (flac.getData());
    // Skips the "fLaC" marker. A block header is one byte with the last-block flag (0x80) and the
    // type, then a 24-bit big-endian body length, so the loop hops from header to header until it
    // stands on the flagged one.
    size_t position = 4;
    while (position + 4 <= flac.getSize() && (bytes[position] & 0x80) == 0)
        position += 4 + ((size_t) bytes[position + 1] << 16 | (size_t) bytes[position + 2] << 8 | bytes[position + 3]);
    // Kept for clearing its flag later; position then moves past this block's body, to where the
    // audio frames begin and the new block goes in.
    const auto lastHeader = position;
    position += 4 + ((size_t) bytes[position + 1] << 16 | (size_t) bytes[position + 2] << 8 | bytes[position + 3]);

    juce::MemoryOutputStream out;
    out.write (bytes, position);
    // A seek table (type 3) of 1800 bytes gives 0x83000708. The length is passed apart from the
    // body so that the two can disagree, and the mask keeps it out of the type bits.
    out.writeIntBigEndian ((int) (0x80000000u | (juce::uint32) type << 24 | (declaredLength & 0xffffff)));
    out << body;
    out.write (bytes + position, flac.getSize() - position);
    auto result = out.getMemoryBlock();
    // Left set, the old flag would end the metadata early and the new block would be taken for
    // audio. The offset still fits, because the bytes before the new block were copied unmoved.
    static_cast<juce::uint8*> (result.getData())[lastHeader] &= 0x7f;
    return result;
}

juce::MemoryBlock bigEndianWords (std::initializer_list<juce::uint32> words)
{
    juce::MemoryOutputStream out;
    for (auto word : words)
        out.writeIntBigEndian ((int) word);
    return out.getMemoryBlock();
}
} // namespace

// libFLAC reads past pictures and comments for JUCE's reader, whatever counts they declare, but sizes
// the seek table by its block's length before reading it.
TEST_F (AudioFileScreenTest, FlacMetadataBlocksMustEndWithinTheFile)
{
    juce::FlacAudioFormat format;
    const auto goodFile = folder.getChildFile ("good.flac");
    ASSERT_TRUE (zu::test::writeFixture (format, goodFile, zu::test::fixtureAudio (2, 5000), 44100.0, 16));
    juce::MemoryBlock good;
    ASSERT_TRUE (goodFile.loadFileAsData (good));
    const auto reference = ScreenedAudioFile::open (goodFile, 2);
    ASSERT_TRUE (reference.isOpen()) << reference.getError();
    const auto expected = readWhole (reference);

    constexpr int seekTable = 3, comments = 4, picture = 6;
    // A picture whose MIME type, description and data all claim 4 GB; comments that claim 4 G entries.
    const auto hugePicture = bigEndianWords ({ 3, 0xffffffff, 0xffffffff, 0, 0, 0, 0, 0xffffffff });
    // The size is given because the text holds zero bytes: an empty vendor string's length, then
    // the entry count.
    const auto manyComments = juce::MemoryBlock ("\0\0\0\0\xff\xff\xff\xff", 8);
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool opens;
    };
    // A seek point is 18 bytes, so the first body holds one point under a claim of 16777215 bytes,
    // and 1800 bytes hold 100. The block past the end claims the size of the whole good file; its
    // own 32 bytes plus the frames are less than that, since the marker and the stream information
    // block alone take 42 bytes before it.
    const Case cases[] = {
        { "seek table of 16 MB", flacWithBlock (good, seekTable, juce::MemoryBlock (18, true), 0xffffff), false },
        { "block past the end", flacWithBlock (good, picture, hugePicture, (juce::uint32) good.getSize()), false },
        { "picture claiming 4 GB", flacWithBlock (good, picture, hugePicture, (juce::uint32) hugePicture.getSize()), true },
        { "4 G comments", flacWithBlock (good, comments, manyComments, 8), true },
        { "seek table of 100 points", flacWithBlock (good, seekTable, juce::MemoryBlock (1800, true), 1800), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto screened = ScreenedAudioFile::open (craft ("crafted.flac", c.bytes), 2);
        ASSERT_EQ (screened.isOpen(), c.opens) << screened.getError();
        if (! c.opens)
            continue;
        const auto audio = readWhole (screened);
        ASSERT_EQ (audio.getNumSamples(), expected.getNumSamples());
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            EXPECT_EQ (std::memcmp (audio.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * (size_t) audio.getNumSamples()), 0);
    }
}

#if ! defined(_WIN32)
TEST_F (AudioFileScreenTest, OnlyRegularFilesAreOpenedSoPipesAndDevicesNeverBlock)
{
    // Opening a pipe for reading normally waits for a writer, and none comes here, so looking at
    // the file type only after opening would hang the test.
    const auto pipe = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    // createSymbolicLink() is called on the target and given the link to create. /dev/zero never
    // reaches an end, and the .wav name keeps the extension from being the reason for a refusal.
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
