#include "dsp/loopers/AudioFileScreen.h"

#include "dsp/loopers/Mp3AudioFormat.h"
#include "io/FileReading.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace zu
{
// The file stream JUCE's reader reads through: it notes a read that returns less than the file
// held when it was opened, and shows the chunks the screen hid under a name the reader skips.
class ScreenedAudioFile::Stream : public juce::InputStream
{
public:
    explicit Stream (const juce::File& file)
        : in (file), openedSize (in.openedOk() ? in.getTotalLength() : 0) {}

    bool openedOk() const { return in.openedOk(); }
    bool fellShort() const noexcept { return shortened.load (std::memory_order_relaxed); }

    // The chunk whose four-byte name starts here reads as "JUNK"; positions come in ascending order.
    void hideChunk (juce::int64 namePosition) { hiddenNames.push_back (namePosition); }

    juce::int64 getTotalLength() override { return openedSize; }
    bool isExhausted() override { return in.isExhausted(); }
    juce::int64 getPosition() override { return in.getPosition(); }
    bool setPosition (juce::int64 position) override { return in.setPosition (position); }

    int read (void* destination, int maxBytes) override
    {
        const auto start = in.getPosition();
        const int got = in.read (destination, maxBytes);
        const auto available = juce::jlimit ((juce::int64) 0, (juce::int64) std::max (maxBytes, 0), openedSize - start);
        if (got < available)
            shortened.store (true, std::memory_order_relaxed);
        if (got > 0)
            maskHiddenNames (static_cast<char*> (destination), start, got);
        return got;
    }

private:
    void maskHiddenNames (char* bytes, juce::int64 start, int count) const noexcept
    {
        static constexpr char skipped[] = "JUNK";
        const auto end = start + count;
        for (auto name = std::lower_bound (hiddenNames.begin(), hiddenNames.end(), start - 3); name != hiddenNames.end() && *name < end; ++name)
            for (auto i = std::max (*name, start); i < std::min (*name + 4, end); ++i)
                bytes[i - start] = skipped[i - *name];
    }

    juce::FileInputStream in;
    const juce::int64 openedSize;
    std::atomic<bool> shortened { false };
    std::vector<juce::int64> hiddenNames;
};

namespace
{
    // The speakers a WAVE_FORMAT_EXTENSIBLE channel mask defines (front left .. top back right).
    constexpr juce::uint32 definedSpeakerBits = 0x3ffff;
    constexpr int maxChunks = 100000;
    constexpr std::array<unsigned int, 4> pcmSampleBits { 8, 16, 24, 32 };

    constexpr int chunkId (const char (&name)[5]) noexcept
    {
        return (int) ((juce::uint32) (juce::uint8) name[0] | ((juce::uint32) (juce::uint8) name[1] << 8)
                      | ((juce::uint32) (juce::uint8) name[2] << 16) | ((juce::uint32) (juce::uint8) name[3] << 24));
    }

    // The chunks JUCE 7.0.5's readers parse only into their metadata map. Nothing here reads a file's
    // metadata, and JUCE trusts the counts and sizes these chunks declare: 65535 markers in a file of
    // 1 kB take seconds and tens of megabytes, sizes up to 4 GB are allocated before they are read,
    // a cue label shorter than its identifier reads the rest of the file again. So the reader never
    // sees them.
    constexpr std::array<int, 10> wavMetadataChunks { chunkId ("bext"), chunkId ("smpl"), chunkId ("inst"), chunkId ("INST"), chunkId ("cue "), chunkId ("axml"), chunkId ("iXML"), chunkId ("LIST"), chunkId ("acid"), chunkId ("Trkn") };
    constexpr std::array<int, 5> aiffMetadataChunks { chunkId ("MARK"), chunkId ("COMT"), chunkId ("INST"), chunkId ("basc"), chunkId ("cate") };

    template <typename Value, size_t size>
    bool isOneOf (Value value, const std::array<Value, size>& values) noexcept
    {
        return std::find (values.begin(), values.end(), value) != values.end();
    }

    juce::String screenWavFormatChunk (juce::InputStream& in, juce::uint32 length, int channelLimit)
    {
        const auto format = (juce::uint16) in.readShort();
        const auto channels = (int) (juce::uint16) in.readShort();
        in.skipNextBytes (10);
        const auto bits = (unsigned int) (juce::uint16) in.readShort();
        if (channels < 1 || channels > channelLimit)
            return "unsupported number of channels: " + juce::String (channels);
        if ((format == 1 || format == 3 || format == 0xfffe) && ! isOneOf (bits, pcmSampleBits))
            return "unsupported sample size: " + juce::String (bits);
        if (format == 0xfffe && length >= 40)
        {
            in.skipNextBytes (4);
            if (((juce::uint32) in.readInt() & ~definedSpeakerBits) != 0)
                return "channel mask names undefined speakers";
        }
        return {};
    }

    // Walks the chunks at the positions JUCE's WAV reader visits (including its RF64 quirk of
    // consuming the word after "WAVE" when it is not "ds64"), refusing what JUCE would mishandle and
    // hiding the metadata chunks.
    juce::String screenWavHeader (ScreenedAudioFile::Stream& in, juce::int64 fileSize, int channelLimit)
    {
        in.setPosition (0);
        const int first = in.readInt();
        const bool isRF64 = first == chunkId ("RF64");
        if (! isRF64 && first != chunkId ("RIFF"))
            return {};
        in.skipNextBytes (4);
        if (in.readInt() != chunkId ("WAVE"))
            return {};

        juce::int64 rf64DataLength = 0;
        if (isRF64 && in.readInt() == chunkId ("ds64"))
        {
            const auto length = (juce::uint32) in.readInt();
            const auto chunkEnd = in.getPosition() + length + (length & 1);
            in.skipNextBytes (8);
            rf64DataLength = in.readInt64();
            in.setPosition (chunkEnd);
        }

        for (int chunks = 0; in.getPosition() < fileSize && ! in.isExhausted(); ++chunks)
        {
            if (chunks >= maxChunks)
                return "too many chunks";
            const auto namePosition = in.getPosition();
            const int type = in.readInt();
            const auto length = (juce::uint32) in.readInt();
            const auto start = in.getPosition();
            auto chunkEnd = start + length + (length & 1);

            if (type == chunkId ("data"))
            {
                if (isRF64 && rf64DataLength > 0)
                    chunkEnd = start + rf64DataLength + (rf64DataLength & 1);
            }
            else if (isOneOf (type, wavMetadataChunks))
            {
                // An empty one costs nothing, and JUCE would end its walk at an empty unknown chunk.
                if (length > 0)
                    in.hideChunk (namePosition);
            }
            else if (type == chunkId ("fmt "))
            {
                if (auto refusal = screenWavFormatChunk (in, length, channelLimit); refusal.isNotEmpty())
                    return refusal;
            }
            in.setPosition (chunkEnd);
        }
        return {};
    }

    // Walks the chunks at the positions JUCE's AIFF reader visits (each starts on an even byte)
    // and hides the metadata chunks.
    juce::String screenAiffHeader (ScreenedAudioFile::Stream& in, juce::int64 fileSize)
    {
        in.setPosition (0);
        if (in.readInt() != chunkId ("FORM"))
            return {};
        in.skipNextBytes (4);
        if (const auto form = in.readInt(); form != chunkId ("AIFF") && form != chunkId ("AIFC"))
            return {};

        for (int chunks = 0; in.getPosition() < fileSize && ! in.isExhausted(); ++chunks)
        {
            if (chunks >= maxChunks)
                return "too many chunks";
            const auto namePosition = in.getPosition();
            if (isOneOf (in.readInt(), aiffMetadataChunks))
                in.hideChunk (namePosition);
            const auto length = (juce::uint32) in.readIntBigEndian();
            const auto chunkEnd = in.getPosition() + length;
            in.setPosition (chunkEnd + (chunkEnd & 1));
        }
        return {};
    }

    // libFLAC, as JUCE's reader sets it up, parses only the stream info and the seek table and reads
    // past every other block (pictures, comments); but it allocates the seek table for the length its
    // block declares (up to 16 MB) before reading a point. So every block must end within the file.
    // The blocks follow "fLaC" at the start or after an ID3v2 tag, as the encoders write them.
    juce::String screenFlacMetadata (juce::InputStream& in, juce::int64 fileSize)
    {
        in.setPosition (0);
        juce::uint8 id3[10] {};
        if (in.read (id3, 10) == 10 && std::memcmp (id3, "ID3", 3) == 0)
            in.setPosition (10 + (juce::int64) ((id3[6] & 0x7f) << 21 | (id3[7] & 0x7f) << 14 | (id3[8] & 0x7f) << 7 | (id3[9] & 0x7f)));
        else
            in.setPosition (0);
        if (in.readInt() != chunkId ("fLaC"))
            return {};

        for (int blocks = 0; blocks < maxChunks && ! in.isExhausted(); ++blocks)
        {
            const auto header = (juce::uint32) in.readIntBigEndian();
            const auto end = in.getPosition() + (header & 0xffffff);
            if (end > fileSize)
                return "a metadata block runs past the end of the file";
            if ((header & 0x80000000) != 0)
                return {};
            in.setPosition (end);
        }
        return in.isExhausted() ? juce::String() : "too many metadata blocks";
    }

    bool isUncompressedFormat (const juce::AudioFormatReader& reader)
    {
        return reader.getFormatName() == juce::WavAudioFormat().getFormatName()
               || reader.getFormatName() == juce::AiffAudioFormat().getFormatName();
    }

    // What the reader reports, checked before a sample is read; returns the frames the file backs.
    juce::String screenReader (const juce::AudioFormatReader& reader, juce::int64 fileSize, int channelLimit, juce::int64& length)
    {
        const auto channels = (juce::int64) reader.numChannels;
        if (channels < 1 || channels > channelLimit)
            return "unsupported number of channels: " + juce::String (channels);
        if (! std::isfinite (reader.sampleRate) || reader.sampleRate <= 0.0)
            return "no valid sample rate";
        if (reader.lengthInSamples < 0)
            return "no valid length";

        juce::int64 backed = 0;
        if (isUncompressedFormat (reader))
        {
            if (! isOneOf (reader.bitsPerSample, pcmSampleBits))
                return "unsupported sample size: " + juce::String (reader.bitsPerSample);
            backed = fileSize / (channels * (juce::int64) reader.bitsPerSample / 8);
        }
        else
        {
            backed = fileSize * ScreenedAudioFile::maxCompressedFramesPerByte;
        }
        if (reader.lengthInSamples > backed)
            return "the file is shorter than its header says";
        length = reader.lengthInSamples;
        return {};
    }
} // namespace

ScreenedAudioFile ScreenedAudioFile::open (const juce::File& file, int channelLimit)
{
    ScreenedAudioFile result;
    channelLimit = juce::jlimit (1, maxChannels, channelLimit);
    if (! isRegularFile (file))
    {
        result.error = "not a regular file: " + file.getFullPathName();
        return result;
    }

    auto stream = std::make_unique<Stream> (file);
    if (! stream->openedOk())
    {
        result.error = "cannot open: " + file.getFullPathName();
        return result;
    }
    const auto fileSize = stream->getTotalLength();
    auto refusal = screenWavHeader (*stream, fileSize, channelLimit);
    if (refusal.isEmpty())
        refusal = screenAiffHeader (*stream, fileSize);
    if (refusal.isEmpty())
        refusal = screenFlacMetadata (*stream, fileSize);
    if (refusal.isNotEmpty())
    {
        result.error = refusal;
        return result;
    }

    juce::AudioFormatManager formats;
    registerAudioFileFormats (formats);
    for (auto* format : formats)
    {
        if (! format->canHandleFile (file))
            continue;
        stream->setPosition (0);
        if (auto* reader = format->createReaderFor (stream.get(), false))
        {
            result.stream = stream.release();
            result.reader.reset (reader);
            break;
        }
    }
    if (result.reader == nullptr)
    {
        result.error = "not an audio file that can be read: " + file.getFileName();
        return result;
    }

    refusal = screenReader (*result.reader, fileSize, channelLimit, result.length);
    if (refusal.isNotEmpty())
    {
        result.reader.reset();
        result.stream = nullptr;
        result.error = refusal;
    }
    return result;
}

bool ScreenedAudioFile::sourceFellShort() const noexcept
{
    return stream != nullptr && stream->fellShort();
}
} // namespace zu
