/*
 * Decodes MP3 streams through libmpg123 behind JUCE's AudioFormatReader interface, and registers
 * the MP3 format next to JUCE's own ones. The format object builds a reader around the caller's
 * stream and hands it out only once open() has fixed the sample rate, channel count and length.
 * The library pulls its bytes through two static callbacks that read and seek that same stream.
 * Reads then decode interleaved floats into a scratch buffer and spread them over JUCE's channel
 * pointers, while a running position lets back-to-back reads go on without a seek.
 */
#include "dsp/loopers/Mp3AudioFormat.h"

#include <mpg123.h>

#include <cstdio>
#include <vector>

namespace zu
{
namespace
{
    // Counts sample frames, one sample per channel, not MP3 frames. It sizes the scratch buffer
    // and caps each decode call, so 10000 samples are asked for as 4096, 4096 and 1808 when each
    // pass delivers in full.
    constexpr int mpg123FramesPerRead = 4096;

    // Decodes to 32-bit float at the stream's first rate and channel count, both fixed for the
    // reader's life; a stream that changes format mid-way ends there, as silence.
    class Mpg123Reader : public juce::AudioFormatReader
    {
    public:
        Mpg123Reader (juce::InputStream* source, const juce::String& name)
            : juce::AudioFormatReader (source, name) {}

        // The handle goes first: the base destructor, which runs after this body, deletes the
        // input stream that the handle's callbacks use.
        ~Mpg123Reader() override
        {
            if (handle != nullptr)
            {
                mpg123_close (handle);
                mpg123_delete (handle);
            }
        }

        // Has to succeed before readSamples is called. On failure the handle stays in place for
        // the destructor to release.
        bool open()
        {
            int error = MPG123_OK;
            handle = mpg123_new (nullptr, &error);
            if (handle == nullptr)
                return false;
            mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
            // Only float output: anything else would convert inside the library.
            mpg123_format_none (handle);
            const long* rates = nullptr;
            size_t rateCount = 0;
            mpg123_rates (&rates, &rateCount);
            for (size_t i = 0; i < rateCount; ++i)
                mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

            // The callbacks must be set before the handle is opened, since opening already reads
            // through them. `input` comes back as their `void*` argument, and the null cleanup
            // callback leaves the stream's ownership with the reader.
            if (mpg123_replace_reader_handle (handle, &readFromStream, &seekInStream, nullptr) != MPG123_OK
                || mpg123_open_handle (handle, input) != MPG123_OK)
                return false;

            long rate = 0;
            int channels = 0, encoding = 0;
            if (mpg123_getformat (handle, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32
                || rate <= 0 || channels < 1 || channels > 2)
                return false;
            // Fixes the format: a later frame in another one ends the stream instead of changing it.
            mpg123_format_none (handle);
            mpg123_format (handle, rate, channels, MPG123_ENC_FLOAT_32);

            // The scan walks the frame headers once, so the length is exact, not an estimate.
            if (mpg123_scan (handle) != MPG123_OK)
                return false;
            const auto length = mpg123_length (handle);
            if (length < 0)
                return false;

            sampleRate = (double) rate;
            numChannels = (unsigned int) channels;
            bitsPerSample = 32;
            // Tells JUCE that the int buffers passed to readSamples carry float bits, which is why
            // they are reinterpreted there.
            usesFloatingPointData = true;
            lengthInSamples = (juce::int64) length;
            interleaved.resize ((size_t) (mpg123FramesPerRead * channels));
            return true;
        }

        bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile, int numSamples) override
        {
            // Takes numSamples by reference and shrinks it to what the file still holds: with 1000
            // samples in the file, 300 asked for from 900 leave 100. A start at or past the end
            // leaves zero or less, hence the next test.
            clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples, lengthInSamples);
            if (numSamples <= 0)
                return true;

            // Seeking is skipped when this read starts where the last one ended, so streaming
            // playback decodes straight on.
            if (startSampleInFile != position)
            {
                if (mpg123_seek (handle, (off_t) startSampleInFile, SEEK_SET) < 0)
                {
                    clear (destSamples, numDestChannels, startOffsetInDestBuffer, numSamples);
                    return false;
                }
                position = startSampleInFile;
            }

            const int channels = (int) numChannels;
            int written = 0;
            // Every pass either delivers frames or ends the read: no loop without progress.
            while (written < numSamples)
            {
                const int wanted = std::min (numSamples - written, mpg123FramesPerRead);
                size_t bytes = 0;
                const int result = mpg123_read (handle, interleaved.data(), (size_t) (wanted * channels) * sizeof (float), &bytes);
                // A stereo frame takes 8 bytes, so a full read of 32768 bytes gives 4096 frames.
                const int frames = (int) (bytes / (sizeof (float) * (size_t) channels));
                for (int ch = 0; ch < numDestChannels; ++ch)
                    if (auto* dest = destSamples[ch])
                    {
                        auto* out = reinterpret_cast<float*> (dest) + startOffsetInDestBuffer + written;
                        // Destination channels beyond the stream's repeat its last one, so a mono
                        // file fills both sides of a stereo buffer.
                        const int source = std::min (ch, channels - 1);
                        for (int i = 0; i < frames; ++i)
                            out[i] = interleaved[(size_t) (i * channels + source)];
                    }
                written += frames;
                position += frames;
                // The frames of this pass are already copied and counted, so the last ones
                // delivered along with an end or error code are kept.
                if (frames == 0 || (result != MPG123_OK && result != MPG123_NEW_FORMAT))
                    break;
            }
            // A stream that ends early still counts as a successful read, with silence for the
            // rest.
            if (written < numSamples)
                clear (destSamples, numDestChannels, startOffsetInDestBuffer + written, numSamples - written);
            return true;
        }

    private:
        // Integer zero has the same bits as 0.0f, so an int fill also silences float data.
        static void clear (int* const* destSamples, int numDestChannels, int offset, int numSamples)
        {
            for (int ch = 0; ch < numDestChannels; ++ch)
                if (auto* dest = destSamples[ch])
                    std::fill (dest + offset, dest + offset + numSamples, 0);
        }

        static mpg123_ssize_t readFromStream (void* stream, void* buffer, size_t bytes)
        {
            const auto n = (int) std::min (bytes, (size_t) std::numeric_limits<int>::max());
            return (mpg123_ssize_t) static_cast<juce::InputStream*> (stream)->read (buffer, n);
        }

        // Follows the lseek contract: the new absolute position, or -1 on failure. With SEEK_END,
        // an offset of -128 in a 5000-byte stream targets byte 4872.
        static off_t seekInStream (void* stream, off_t offset, int whence)
        {
            auto* in = static_cast<juce::InputStream*> (stream);
            juce::int64 target = offset;
            if (whence == SEEK_CUR)
                target += in->getPosition();
            else if (whence == SEEK_END)
                target += in->getTotalLength();
            if (target < 0 || ! in->setPosition (target))
                return -1;
            return (off_t) in->getPosition();
        }

        mpg123_handle* handle = nullptr;
        std::vector<float> interleaved;
        // The sample frame the decoder delivers next; it must move with every seek and decode.
        juce::int64 position = 0;
    };

    class Mpg123AudioFormat : public juce::AudioFormat
    {
    public:
        Mpg123AudioFormat()
            : juce::AudioFormat ("MP3 file", ".mp3") {}

        juce::Array<int> getPossibleSampleRates() override { return {}; }
        juce::Array<int> getPossibleBitDepths() override { return {}; }
        bool canDoStereo() override { return true; }
        bool canDoMono() override { return true; }
        bool isCompressed() override { return true; }

        // On success the caller owns the reader, and the reader owns the stream.
        juce::AudioFormatReader* createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails) override
        {
            auto reader = std::make_unique<Mpg123Reader> (source, getFormatName());
            if (reader->open())
                return reader.release();
            // Destroying the reader would delete the stream too, so the pointer is cleared when
            // the caller wants to keep it.
            if (! deleteStreamIfOpeningFails)
                reader->input = nullptr;
            return nullptr;
        }

        juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override
        {
            return nullptr;
        }
        using juce::AudioFormat::createWriterFor;
    };
} // namespace

std::unique_ptr<juce::AudioFormat> makeMp3AudioFormat()
{
    return std::make_unique<Mpg123AudioFormat>();
}

// The manager takes ownership of each pointer, hence the raw `new` and `release()`. Call it once
// per manager, as JUCE asserts in debug builds when a format name is registered twice.
void registerAudioFileFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
    formats.registerFormat (makeMp3AudioFormat().release(), false);
}
} // namespace zu
