/*
 * Supplies the band layouts of a graphic EQ and the conversions of its band values: between band
 * counts, to and from text, and from a recorded impulse response. Text goes through a size and
 * alphabet check, then a Base64 decode, then a check of every float, so a caller gets either a
 * complete set or a result whose form was never set. Matching runs in two steps: the file is read
 * into plain samples with their rate, and those are transformed and reduced to one value per band.
 * No state is kept between calls; the results go to the caller's buffers or return values.
 */
#include "dsp/GraphicEQBands.h"

#include "dsp/loopers/AudioFileScreen.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>

namespace zu::dsp
{
namespace
{
    // One octave apart, so each centre is about twice the one before.
    constexpr float bands10[] { 31.5f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f };

    // Two thirds of an octave apart: three steps, such as 25 to 100 Hz, span two octaves.
    constexpr float bands15[] { 25.0f, 40.0f, 63.0f, 100.0f, 160.0f, 250.0f, 400.0f, 630.0f, 1000.0f, 1600.0f, 2500.0f, 4000.0f, 6300.0f, 10000.0f, 16000.0f };

    // ISO 266 R10, 20 Hz to 20 kHz.
    constexpr float bands31[] {
        20.0f,
        25.0f,
        31.5f,
        40.0f,
        50.0f,
        63.0f,
        80.0f,
        100.0f,
        125.0f,
        160.0f,
        200.0f,
        250.0f,
        315.0f,
        400.0f,
        500.0f,
        630.0f,
        800.0f,
        1000.0f,
        1250.0f,
        1600.0f,
        2000.0f,
        2500.0f,
        3150.0f,
        4000.0f,
        5000.0f,
        6300.0f,
        8000.0f,
        10000.0f,
        12500.0f,
        16000.0f,
        20000.0f
    };

    // ISO 266 R20, 20 Hz to 20 kHz.
    constexpr float bands61[] {
        20.0f,
        22.4f,
        25.0f,
        28.0f,
        31.5f,
        35.5f,
        40.0f,
        45.0f,
        50.0f,
        56.0f,
        63.0f,
        71.0f,
        80.0f,
        90.0f,
        100.0f,
        112.0f,
        125.0f,
        140.0f,
        160.0f,
        180.0f,
        200.0f,
        224.0f,
        250.0f,
        280.0f,
        315.0f,
        355.0f,
        400.0f,
        450.0f,
        500.0f,
        560.0f,
        630.0f,
        710.0f,
        800.0f,
        900.0f,
        1000.0f,
        1120.0f,
        1250.0f,
        1400.0f,
        1600.0f,
        1800.0f,
        2000.0f,
        2240.0f,
        2500.0f,
        2800.0f,
        3150.0f,
        3550.0f,
        4000.0f,
        4500.0f,
        5000.0f,
        5600.0f,
        6300.0f,
        7100.0f,
        8000.0f,
        9000.0f,
        10000.0f,
        11200.0f,
        12500.0f,
        14000.0f,
        16000.0f,
        18000.0f,
        20000.0f
    };

    // ISO 266 R40, 20 Hz to 20 kHz, with eight entries moved off the series (23.7, 29.7, 59.5, 237,
    // 297, 595, 2970 and 5950) as the stored band values have always been placed.
    constexpr float bands121[] {
        20.0f,
        21.2f,
        22.4f,
        23.7f,
        25.0f,
        26.5f,
        28.0f,
        29.7f,
        31.5f,
        33.5f,
        35.5f,
        37.5f,
        40.0f,
        42.5f,
        45.0f,
        47.5f,
        50.0f,
        53.0f,
        56.0f,
        59.5f,
        63.0f,
        67.0f,
        71.0f,
        75.0f,
        80.0f,
        85.0f,
        90.0f,
        95.0f,
        100.0f,
        106.0f,
        112.0f,
        118.0f,
        125.0f,
        132.0f,
        140.0f,
        150.0f,
        160.0f,
        170.0f,
        180.0f,
        190.0f,
        200.0f,
        212.0f,
        224.0f,
        237.0f,
        250.0f,
        265.0f,
        280.0f,
        297.0f,
        315.0f,
        335.0f,
        355.0f,
        375.0f,
        400.0f,
        425.0f,
        450.0f,
        475.0f,
        500.0f,
        530.0f,
        560.0f,
        595.0f,
        630.0f,
        670.0f,
        710.0f,
        750.0f,
        800.0f,
        850.0f,
        900.0f,
        950.0f,
        1000.0f,
        1060.0f,
        1120.0f,
        1180.0f,
        1250.0f,
        1320.0f,
        1400.0f,
        1500.0f,
        1600.0f,
        1700.0f,
        1800.0f,
        1900.0f,
        2000.0f,
        2120.0f,
        2240.0f,
        2360.0f,
        2500.0f,
        2650.0f,
        2800.0f,
        2970.0f,
        3150.0f,
        3350.0f,
        3550.0f,
        3750.0f,
        4000.0f,
        4250.0f,
        4500.0f,
        4750.0f,
        5000.0f,
        5300.0f,
        5600.0f,
        5950.0f,
        6300.0f,
        6700.0f,
        7100.0f,
        7500.0f,
        8000.0f,
        8500.0f,
        9000.0f,
        9500.0f,
        10000.0f,
        10600.0f,
        11200.0f,
        11800.0f,
        12500.0f,
        13200.0f,
        14000.0f,
        15000.0f,
        16000.0f,
        17000.0f,
        18000.0f,
        19000.0f,
        20000.0f
    };

    // The count passed to centreFrequencies stands for the table's length, so an entry added to or
    // dropped from these tables has to stop the build.
    static_assert (std::size (bands31) == 31 && std::size (bands61) == 61 && std::size (bands121) == 121);

    // JUCE's MemoryBlock text alphabet.
    constexpr const char* seedsAlphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    // Assembles the value from little-endian bytes, so stored text reads the same on any host. The
    // memcpy avoids both an unaligned float read and an aliasing violation.
    float readFloat (const char* bytes) noexcept
    {
        const auto bits = juce::ByteOrder::littleEndianInt (bytes);
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    // The block the text declares, or nothing when the declaration or the payload is out of bounds.
    std::optional<juce::MemoryBlock> boundedBlockOf (const juce::String& text)
    {
        // The text is a decimal byte count, a dot, then the payload. The dot is also a payload
        // character, so the first one is the separator, and one to four digits must come before
        // it.
        const auto dot = text.indexOfChar ('.');
        if (dot < 1 || dot > 4)
            return std::nullopt;

        const auto declared = text.substring (0, dot);
        if (! declared.containsOnly ("0123456789"))
            return std::nullopt;

        // At most four digits reach this point, so the conversion cannot overflow. The size is
        // bounded before decoding because fromBase64Encoding allocates whatever size the text
        // declares.
        const auto size = declared.getIntValue();
        if (size > GraphicEqBands::maxSeedsBytes)
            return std::nullopt;

        const auto payload = text.substring (dot + 1);
        // Each character carries six bits, rounded up: 128 bytes are 1024 bits and need (1024 + 5)
        // / 6 = 171 characters. An exact match rules out both truncated and padded text.
        const auto needed = (size * 8 + 5) / 6;
        if (payload.length() != needed || ! payload.containsOnly (seedsAlphabet))
            return std::nullopt;

        juce::MemoryBlock block;
        if (! block.fromBase64Encoding (text) || (int) block.getSize() != size)
            return std::nullopt;
        return block;
    }

    // Stops at the first infinity or NaN, with the earlier values already written, so the array
    // means nothing after a false return.
    bool readValues (const char* bytes, int count, std::array<float, GraphicEqBands::maxBands>& values) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            values[(size_t) i] = readFloat (bytes + 4 * i);
            if (! std::isfinite (values[(size_t) i]))
                return false;
        }
        return true;
    }

    // The transform leaves interleaved real and imaginary parts, so bin 3 sits at indices 6 and 7.
    // For real input bin 0 has no imaginary part, so its real part alone is used.
    float binMagnitude (const std::vector<float>& spectrum, int bin) noexcept
    {
        const auto re = spectrum[(size_t) (2 * bin)], im = spectrum[(size_t) (2 * bin + 1)];
        return bin == 0 ? std::abs (re) : std::sqrt (re * re + im * im);
    }
} // namespace

bool GraphicEqBands::isBandCount (int count) noexcept
{
    return std::find (std::begin (bandCounts), std::end (bandCounts), count) != std::end (bandCounts);
}

// Negative counts become 0 and so give 10. A count of 46 is 15 away from both 31 and 61 and gives
// 31.
int GraphicEqBands::snapBandCount (int count) noexcept
{
    // Bounded first, so the distances in the nearest-count search cannot overflow.
    return nearestGraphicBandCount (std::clamp (count, 0, 1 << 20));
}

// The spans view constant tables and stay valid for the whole run. A count that is not offered
// gets the 31-band table, so the span's size, not the count asked for, tells how many entries
// there are.
std::span<const float> GraphicEqBands::centreFrequencies (int count) noexcept
{
    switch (count)
    {
        case 10:
            return bands10;
        case 15:
            return bands15;
        case 61:
            return bands61;
        case 121:
            return bands121;
        default:
            return bands31;
    }
}

// Interpolates linearly by band index, not by frequency, with the first and last bands mapped onto
// each other. The two buffers must not overlap, since old values are still read after new ones are
// written.
void GraphicEqBands::resample (const float* oldValues, int oldCount, float* newValues, int newCount) noexcept
{
    if (oldCount < 1 || newCount < 1)
        return;

    for (int i = 0; i < newCount; ++i)
    {
        // Going from 31 to 61 bands, i = 1 gives c = 1 * 30 / 60 = 0.5, the average of old bands 0
        // and 1. A single new band takes the first old value.
        const auto c = newCount > 1 ? (float) i * (float) (oldCount - 1) / (float) (newCount - 1) : 0.0f;
        const auto k = (int) c;
        const auto t = c - (float) k;
        // At the last old band there is no right neighbour, so its value is taken directly instead
        // of reading past the end.
        newValues[i] = k < oldCount - 1 ? (1.0f - t) * oldValues[k] + t * oldValues[k + 1] : oldValues[oldCount - 1];
    }
}

// Writes the count and then the values, all little-endian, as decodeSeeds expects: 31 bands make 4
// + 4 * 31 = 128 bytes, and the text starts with "128.".
juce::String GraphicEqBands::encodeSeeds (const float* values, int count)
{
    juce::MemoryOutputStream out;
    out.writeInt (count);
    for (int i = 0; i < count; ++i)
        out.writeFloat (values[i]);
    return out.getMemoryBlock().toBase64Encoding();
}

GraphicEqBands::Seeds GraphicEqBands::decodeSeeds (const juce::String& text)
{
    Seeds seeds;
    const auto block = boundedBlockOf (text);
    if (! block)
        return seeds;

    const auto* bytes = static_cast<const char*> (block->getData());
    const auto size = (int) block->getSize();

    // The legacy form has no count and is known by its size alone, so it is tested before the
    // first four bytes are read as a count.
    if (size == legacySeedsBytes)
    {
        if (readValues (bytes, maxBands, seeds.values))
        {
            seeds.form = Seeds::Form::legacy;
            seeds.count = maxBands;
        }
        return seeds;
    }

    if (size < 4)
        return seeds;
    const auto count = (int) juce::ByteOrder::littleEndianInt (bytes);
    // The size must agree with the count exactly, which keeps readValues inside the block. Counts
    // that are not offered, such as 40, still pass; the caller has to deal with them.
    if (count < 4 || count > maxBands || size != 4 + 4 * count || ! readValues (bytes + 4, count, seeds.values))
        return seeds;

    seeds.form = Seeds::Form::counted;
    seeds.count = count;
    return seeds;
}

// Turns the magnitude response at the band centres into a shape within -1..1. Overall level is
// removed and the largest deviation becomes full scale, so only the relative curve survives.
void GraphicEqBands::matchToImpulseResponse (const float* samples, int length, double rate, const float* frequencies, int numBands, float* values)
{
    // The transform has 4096 to 65536 points, the smallest power of two that holds the response:
    // 5000 samples take 8192. Samples beyond 65536 are left out.
    int order = 12;
    while (order < 16 && (1 << order) < length)
        ++order;
    const int size = 1 << order;

    // JUCE's real-only transform works in place and needs twice its size in floats. The zeros also
    // pad a response shorter than the transform.
    std::vector<float> spectrum ((size_t) (2 * size), 0.0f);
    std::copy_n (samples, std::min (length, size), spectrum.begin());
    juce::dsp::FFT (order).performRealOnlyForwardTransform (spectrum.data(), false);

    std::vector<float> deviations ((size_t) numBands);
    const int lastBin = size / 2 - 1;
    for (int i = 0; i < numBands; ++i)
    {
        const auto f = (double) frequencies[i];
        // A centre at or above half the rate has no bin to read. Its fixed level still counts
        // towards the mean and the largest deviation below.
        if (f >= rate / 2.0)
        {
            deviations[(size_t) i] = -60.0f;
            continue;
        }
        // At 48000 Hz with 4096 points, 1000 Hz falls at bin 85.33, so a third of the way from bin
        // 85 to bin 86.
        const auto position = (double) size * f / rate;
        const auto j = (int) position;
        const auto t = (float) (position - j);
        const auto m0 = binMagnitude (spectrum, std::min (lastBin, j));
        const auto m1 = binMagnitude (spectrum, std::min (lastBin, j + 1));
        // The floor keeps the logarithm finite for a silent bin: 0.000001 gives -120 dB.
        deviations[(size_t) i] = 20.0f * std::log10 (std::max (m0 + (m1 - m0) * t, 0.000001f));
    }

    // Levels of -6, 0 and 12 dB have a mean of 2, become -8, -2 and 10, and end as -0.8, -0.2 and
    // 1.
    const auto mean = std::accumulate (deviations.begin(), deviations.end(), 0.0f) / (float) std::max (numBands, 1);
    float largest = 0.0f;
    for (auto& d : deviations)
    {
        d -= mean;
        largest = std::max (largest, std::abs (d));
    }

    // A practically flat response would only have its rounding noise blown up to full scale, so it
    // gives zeros, as does a silent one.
    for (int i = 0; i < numBands; ++i)
        values[i] = largest > 0.001f ? deviations[(size_t) i] / largest : 0.0f;
}

// Both output arguments are written only after every check has passed, so on failure the caller's
// samples and rate are unchanged.
juce::Result GraphicEqBands::readImpulseResponse (const juce::File& file, int maximumSamples, std::vector<float>& samples, double& sampleRate)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("The impulse response file does not exist: " + file.getFullPathName());

    // Only the first channel is matched; any layout the screen lets through will do.
    const auto source = ScreenedAudioFile::open (file, ScreenedAudioFile::maxChannels);
    if (! source.isOpen())
        return juce::Result::fail ("The file is not an audio file that can be read: " + file.getFileName());
    auto* reader = source.getReader();

    const juce::int64 length = source.getLength();
    if (length < 1)
        return juce::Result::fail ("The impulse response is empty: " + file.getFileName());

    // The limit is applied in 64 bits before narrowing, so a very long file cannot overflow the
    // int. A maximum below 1 still reads one sample.
    const auto toRead = (int) std::min (length, (juce::int64) std::max (maximumSamples, 1));
    juce::AudioBuffer<float> buffer (1, toRead);
    if (! reader->read (&buffer, 0, toRead, 0, true, false))
        return juce::Result::fail ("The impulse response could not be read: " + file.getFileName());

    const auto* data = buffer.getReadPointer (0);
    // A single NaN or infinity would spread through the transform to every bin and so to every
    // band value.
    if (! std::all_of (data, data + toRead, [] (float x)
                       { return std::isfinite (x); }))
        return juce::Result::fail ("The impulse response holds invalid samples: " + file.getFileName());

    samples.assign (data, data + toRead);
    sampleRate = reader->sampleRate;
    return juce::Result::ok();
}
} // namespace zu::dsp
