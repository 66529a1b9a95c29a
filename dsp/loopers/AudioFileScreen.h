#pragma once

#include <atomic>
#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>

namespace zu
{
// Every audio file from outside is opened here (loopers, test player, impulse-response matching).
// JUCE 7.0.5's readers trust their headers: a zero sample size divides by zero when read, a frame
// wider than their scratch buffer reads nothing forever, a channel mask beyond the defined speakers
// is an out-of-range enum, a data length the file cannot back sizes a buffer of gigabytes, metadata
// counts no chunk backs fill maps of millions of entries. So only regular files are opened, the WAV
// and AIFF chunks are walked as JUCE walks them before JUCE sees them (their metadata chunks hidden
// from the reader), FLAC's metadata blocks must end within the file, and what the chosen reader
// reports is checked before anyone reads a sample.
class ScreenedAudioFile
{
public:
    // Above this no opener reads a file; it also keeps every frame within JUCE's scratch buffer.
    static constexpr int maxChannels = 64;
    // A compressed file's claimed length is believed up to this many frames per byte of file,
    // far above what any codec reaches with real audio.
    static constexpr juce::int64 maxCompressedFramesPerByte = 8192;

    ScreenedAudioFile() = default;
    ScreenedAudioFile (ScreenedAudioFile&&) noexcept = default;
    ScreenedAudioFile& operator= (ScreenedAudioFile&&) noexcept = default;

    // Files with more than channelLimit channels (and at most maxChannels) are refused.
    static ScreenedAudioFile open (const juce::File& file, int channelLimit);

    bool isOpen() const noexcept { return reader != nullptr; }
    juce::AudioFormatReader* getReader() const noexcept { return reader.get(); }
    // Frames the file can really hold: the reader's length, never more than its bytes back.
    juce::int64 getLength() const noexcept { return length; }
    const juce::String& getError() const noexcept { return error; }
    // True once a read came back shorter than the file was when it was opened: the file was
    // truncated while it was read, and what followed was read as silence.
    bool sourceFellShort() const noexcept;

    class Stream;

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    const Stream* stream = nullptr; // owned by the reader
    juce::int64 length = 0;
    juce::String error;
};
} // namespace zu
