#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

// Small audio files built byte by byte, as a user's broken or hostile file reaches the product.
namespace zu::test::crafted
{
inline void fourCC (juce::MemoryOutputStream& out, const char* id) { out.write (id, 4); }

// A chunk placed before the sound data; its length field says declaredLength when that is set.
struct Chunk
{
    const char* id;
    juce::MemoryBlock body;
    juce::int64 declaredLength = -1;
};

struct WavShape
{
    int format = 1; // 1 PCM, 3 float, 0xfffe extensible
    int channels = 2;
    int bits = 16;
    int frames = 16;
    juce::uint32 channelMask = 0;
    // When set, the data chunk claims this many bytes whatever follows it.
    juce::int64 claimedDataBytes = -1;
    std::vector<Chunk> chunksBeforeData;
};

inline juce::MemoryBlock wav (const WavShape& s)
{
    juce::MemoryOutputStream body;
    const bool extensible = s.format == 0xfffe;
    const int blockAlign = s.channels * s.bits / 8;
    fourCC (body, "WAVE");
    fourCC (body, "fmt ");
    body.writeInt (extensible ? 40 : 16);
    body.writeShort ((short) s.format);
    body.writeShort ((short) s.channels);
    body.writeInt (8000);
    body.writeInt (8000 * blockAlign);
    body.writeShort ((short) blockAlign);
    body.writeShort ((short) s.bits);
    if (extensible)
    {
        body.writeShort (22);
        body.writeShort ((short) s.bits);
        body.writeInt ((int) s.channelMask);
        // KSDATAFORMAT_SUBTYPE_PCM
        const juce::uint8 pcm[] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        body.write (pcm, sizeof (pcm));
    }
    for (const auto& chunk : s.chunksBeforeData)
    {
        fourCC (body, chunk.id);
        body.writeInt ((int) (juce::uint32) (chunk.declaredLength >= 0 ? chunk.declaredLength : (juce::int64) chunk.body.getSize()));
        body << chunk.body;
        if (chunk.declaredLength < 0 && (chunk.body.getSize() & 1) != 0)
            body.writeByte (0);
    }
    const auto dataBytes = (juce::int64) s.frames * blockAlign;
    fourCC (body, "data");
    body.writeInt ((int) (juce::uint32) (s.claimedDataBytes >= 0 ? s.claimedDataBytes : dataBytes));
    for (juce::int64 i = 0; i < dataBytes; ++i)
        body.writeByte ((char) (i * 37));

    juce::MemoryOutputStream file;
    fourCC (file, "RIFF");
    file.writeInt ((int) body.getDataSize());
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

// The same chunks as wav() in an RF64 file: the 32-bit sizes say 0xffffffff and a ds64 chunk gives
// the real ones, each 64-bit size as stated (-1: the true value).
inline juce::MemoryBlock rf64 (const WavShape& s, juce::int64 ds64RiffBytes = -1, juce::int64 ds64DataBytes = -1)
{
    const auto riff = wav (s);
    const auto* bytes = static_cast<const char*> (riff.getData());
    juce::MemoryOutputStream chunks;
    juce::int64 dataBytes = 0;
    for (size_t at = 12; at + 8 <= riff.getSize();)
    {
        const auto length = (juce::uint32) juce::ByteOrder::littleEndianInt (bytes + at + 4);
        const bool isData = std::memcmp (bytes + at, "data", 4) == 0;
        chunks.write (bytes + at, 4);
        chunks.writeInt (isData ? -1 : (int) length);
        const auto available = std::min ((size_t) length + (length & 1), riff.getSize() - at - 8);
        chunks.write (bytes + at + 8, isData ? riff.getSize() - at - 8 : available);
        if (isData)
        {
            dataBytes = length;
            break;
        }
        at += 8 + available;
    }
    juce::MemoryOutputStream file;
    fourCC (file, "RF64");
    file.writeInt (-1);
    fourCC (file, "WAVE");
    fourCC (file, "ds64");
    file.writeInt (28);
    file.writeInt64 (ds64RiffBytes >= 0 ? ds64RiffBytes : (juce::int64) (4 + 36 + chunks.getDataSize()));
    file.writeInt64 (ds64DataBytes >= 0 ? ds64DataBytes : dataBytes);
    file.writeInt64 (dataBytes / std::max (1, s.channels * s.bits / 8));
    file.writeInt (0); // no table
    file << chunks.getMemoryBlock();
    return file.getMemoryBlock();
}

// A broadcast-wave "bext" chunk: the fixed 602 bytes, then the coding history as given (an odd
// length leaves the chunk odd, so a pad byte follows it).
inline Chunk bext (const char* description, const juce::String& codingHistory, juce::int64 declaredLength = -1)
{
    juce::MemoryOutputStream body;
    juce::MemoryBlock fixed (602, true);
    std::memcpy (fixed.getData(), description, std::min<size_t> (std::strlen (description), 256));
    static_cast<char*> (fixed.getData())[346] = 1; // version 1
    body << fixed;
    body.write (codingHistory.toRawUTF8(), codingHistory.getNumBytesAsUTF8());
    return { "bext", body.getMemoryBlock(), declaredLength };
}

// "AIFF" and a COMM chunk at 44.1 kHz with the given layout.
inline void aiffHead (juce::MemoryOutputStream& body, int channels, int frames, int bits)
{
    fourCC (body, "AIFF");
    fourCC (body, "COMM");
    body.writeIntBigEndian (18);
    body.writeShortBigEndian ((short) channels);
    body.writeIntBigEndian (frames);
    body.writeShortBigEndian ((short) bits);
    // 44100 as an 80-bit extended float.
    const juce::uint8 rate[] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    body.write (rate, sizeof (rate));
}

inline juce::MemoryBlock formAround (const juce::MemoryOutputStream& body)
{
    juce::MemoryOutputStream file;
    fourCC (file, "FORM");
    file.writeIntBigEndian ((int) body.getDataSize());
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

// A mono 16-bit AIFF: COMM, the given chunks, then the sound data.
inline juce::MemoryBlock aiff (int frames, const std::vector<Chunk>& chunksBeforeSound)
{
    juce::MemoryOutputStream body;
    aiffHead (body, 1, frames, 16);
    for (const auto& chunk : chunksBeforeSound)
    {
        fourCC (body, chunk.id);
        body.writeIntBigEndian ((int) (juce::uint32) (chunk.declaredLength >= 0 ? chunk.declaredLength : (juce::int64) chunk.body.getSize()));
        body << chunk.body;
        if ((body.getDataSize() & 1) != 0)
            body.writeByte (0);
    }
    fourCC (body, "SSND");
    body.writeIntBigEndian (8 + 2 * frames);
    body.writeIntBigEndian (0);
    body.writeIntBigEndian (0);
    for (int i = 0; i < frames; ++i)
        body.writeShortBigEndian ((short) (i * 97));
    return formAround (body);
}

// An AIFF whose COMM chunk gives the layout and that has no sound data chunk at all.
inline juce::MemoryBlock aiffWithoutSoundData (int channels, int frames, int bits)
{
    juce::MemoryOutputStream body;
    aiffHead (body, channels, frames, bits);
    // Padding chunks bring the file to the size a fuzzer found it at.
    fourCC (body, "ANNO");
    body.writeIntBigEndian (52);
    for (int i = 0; i < 52; ++i)
        body.writeByte (' ');
    return formAround (body);
}

// Silent MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz) with all-zero side information; the
// fourth header byte gives the channel mode: 0x00 stereo, 0x50 joint stereo with intensity
// stereo, 0xc0 mono.
inline juce::MemoryBlock silentMp3 (juce::uint8 modeByte, int frames)
{
    constexpr int frameBytes = 144 * 128000 / 44100;
    juce::MemoryBlock block ((size_t) (frameBytes * frames), true);
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    for (int f = 0; f < frames; ++f)
    {
        auto* header = bytes + f * frameBytes;
        header[0] = 0xff;
        header[1] = 0xfb;
        header[2] = 0x90;
        header[3] = modeByte;
    }
    return block;
}

inline juce::File write (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}
} // namespace zu::test::crafted
