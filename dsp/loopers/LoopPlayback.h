#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

// Reading a loop back, shared by the simple and the advanced looper.
namespace zu::dsp::loop
{
constexpr int stopFadeSamples = 512;
constexpr int maxSeamSamples = 512;

inline double speedFactor (int index) noexcept
{
    constexpr double factors[] { 0.25, 0.5, 1.0, 2.0, 4.0 };
    return index >= 0 && index < 5 ? factors[index] : 1.0;
}

inline bool isPress (float previous, float next) noexcept { return previous <= 0.5f && next > 0.5f; }

inline float dbToGain (float dB) noexcept { return dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f; }

struct Region
{
    int start = 0, end = 0;
    int length() const noexcept { return end - start; }
};

inline Region regionOf (int recordedLength, float loopStart, float loopEnd) noexcept
{
    return { (int) ((float) recordedLength * loopStart), (int) ((float) recordedLength * loopEnd) };
}

// Linear interpolation with both indices held inside lo..hi, so no read leaves the loop.
inline float readAt (const float* data, double x, int lo, int hi) noexcept
{
    const int whole = (int) x;
    const int i0 = juce::jlimit (lo, hi, whole);
    const int i1 = juce::jlimit (lo, hi, whole + 1);
    const auto weight = (float) (x - (double) whole);
    return data[i0] + (data[i1] - data[i0]) * weight;
}

inline double wrapIntoRegion (double p, const Region& r) noexcept
{
    if (p >= r.end)
        p = std::fmod (p - r.start, (double) r.length()) + r.start;
    if (p < r.start)
        p = r.start;
    return p;
}

// One loop buffer as playback sees it: a single channel plays on both sides. A recorded take may
// be followed by its continuation, what the recorder took after the stop press, which only the
// seam reads.
struct LoopSource
{
    const juce::AudioBuffer<float>& buffer;
    int recordedLength;
    int loadedSamples;
    int continuation = 0;

    int playable() const noexcept { return std::min ({ loadedSamples, recordedLength, buffer.getNumSamples() }); }
    // The samples the seam may read: the take and, for a take recorded in full, its continuation.
    int readable() const noexcept
    {
        const int take = playable();
        return take == recordedLength ? std::min (take + std::max (continuation, 0), buffer.getNumSamples()) : take;
    }
    const float* channel (int ch) const noexcept { return buffer.getReadPointer (std::min (ch, buffer.getNumChannels() - 1)); }
};

// Where playback stands. afterWrap says the current pass began with a wrap (not with a transport
// start), so the material that ran into the wrap may be blended into the pass's beginning.
struct PlayHead
{
    double position = 0.0;
    bool afterWrap = false;
};

// The region as far as it can play: held inside what is loaded. Empty (length < 1) when nothing
// plays.
inline Region playableRegion (const LoopSource& source, float loopStart, float loopEnd) noexcept
{
    const int playable = source.playable();
    auto region = regionOf (source.recordedLength, loopStart, loopEnd);
    if (region.start >= playable)
        region.start = std::max (playable - 1, 0);
    region.end = std::min (region.end, playable);
    return region;
}

// How many of the next numSamples play before the position wraps, the wrapping one included;
// numSamples when it does not wrap. Steps exactly as playRegion does.
inline int samplesBeforeWrap (const LoopSource& source, float loopStart, float loopEnd, double position, double speed, int numSamples) noexcept
{
    const auto region = playableRegion (source, loopStart, loopEnd);
    if (region.length() < 1)
        return numSamples;
    double p = wrapIntoRegion (position, region);
    for (int i = 0; i < numSamples; ++i)
    {
        p += speed;
        if (p >= region.end)
            return i + 1;
    }
    return numSamples;
}

struct PlayResult
{
    bool played = false, wrapped = false;
    float peak = 0.0f;
};

// Adds one block of playback (value x gain) to left/right (right may be null). The position runs
// forwards through the region and is mirrored at read time when reversed.
inline PlayResult playRegion (const LoopSource& source, float loopStart, float loopEnd, bool reversed, double speed, float gain, PlayHead& head, float* left, float* right, int numSamples) noexcept
{
    PlayResult result;
    const auto region = playableRegion (source, loopStart, loopEnd);
    if (source.playable() <= 0 || source.buffer.getNumChannels() < 1 || region.length() < 1)
        return result;

    result.played = true;
    const int seam = std::min (region.length() / 2, maxSeamSamples);
    const int readable = source.readable();
    const float* ch0 = source.channel (0);
    const float* ch1 = source.channel (1);
    const int last = region.end - 1;
    // Positions outside the region read on past its ends in the playing direction.
    auto mirror = [&] (double p)
    { return reversed ? last - (p - region.start) : p; };

    // The seam joins the region's end to its start in the playing direction with material that
    // continues the music across it. With material that leads into the start, the pass's end is
    // blended towards it; with material that follows the end (a whole take's continuation), the
    // next pass's beginning is blended in from it. With neither (a loaded file as a whole), the
    // loop blends with its own beginning and each wrap lands just past the part blended in.
    const int lead = reversed ? readable - region.end : region.start;
    const int follow = reversed ? region.start : readable - region.end;
    const bool blendEnd = lead >= seam;
    const bool blendStart = ! blendEnd && follow >= seam;
    const Region repeat { region.start + (blendEnd || blendStart ? 0 : seam - lead), region.end };

    auto blendTowards = [&] (double across, float t, float& l, float& r)
    {
        const double x = mirror (across);
        l += (readAt (ch0, x, 0, readable - 1) - l) * t;
        if (right != nullptr)
            r += (readAt (ch1, x, 0, readable - 1) - r) * t;
    };

    // A marker moved under the play position puts it back inside the region first.
    double p = wrapIntoRegion (head.position, region);
    for (int i = 0; i < numSamples; ++i)
    {
        const double x = mirror (p);
        float l = readAt (ch0, x, region.start, last);
        float r = right != nullptr ? readAt (ch1, x, region.start, last) : 0.0f;

        if (seam > 0)
        {
            if (const double intoEnd = p - (region.end - seam); ! blendStart && intoEnd >= 0.0)
                blendTowards (p - repeat.length(), (float) ((intoEnd + 1.0) / (seam + 1.0)), l, r);
            else if (const double intoStart = p - region.start; blendStart && head.afterWrap && intoStart < seam)
                blendTowards (p + region.length(), (float) ((seam - intoStart) / (seam + 1.0)), l, r);
        }

        l *= gain;
        left[i] += l;
        result.peak = std::max (result.peak, std::abs (l));
        if (right != nullptr)
        {
            r *= gain;
            right[i] += r;
            result.peak = std::max (result.peak, std::abs (r));
        }
        const double next = p + speed;
        const bool wraps = next >= region.end;
        p = wrapIntoRegion (next, wraps ? repeat : region);
        result.wrapped = result.wrapped || wraps;
        head.afterWrap = head.afterWrap || wraps;
    }
    head.position = p;
    return result;
}

// The stop fade: up to 512 samples falling from full to 1/512, continuing the stopped motion.
struct StopFade
{
    int remaining = 0;
    double position = 0.0;
    bool reversed = false;

    void begin (double from, bool wasReversed) noexcept
    {
        remaining = stopFadeSamples;
        position = from;
        reversed = wasReversed;
    }

    void play (const LoopSource& source, float loopStart, float loopEnd, double speed, float gain, float* left, float* right, int numSamples) noexcept
    {
        const int bound = source.playable();
        if (remaining <= 0 || bound <= 0 || source.buffer.getNumChannels() < 1)
        {
            remaining = 0;
            return;
        }
        const auto region = regionOf (source.recordedLength, loopStart, loopEnd);
        const float* ch0 = source.channel (0);
        const float* ch1 = source.channel (1);
        for (int i = 0; i < numSamples && remaining > 0; ++i)
        {
            const float fade = gain * (float) remaining-- / (float) stopFadeSamples;
            const double x = reversed ? (region.end - 1) - (position - region.start) : position;
            left[i] += readAt (ch0, x, 0, bound - 1) * fade;
            if (right != nullptr)
                right[i] += readAt (ch1, x, 0, bound - 1) * fade;
            position += speed;
            if (region.length() > 0)
                position = wrapIntoRegion (position, region);
        }
    }
};

// Writes up to n input samples at pos, below limit; a mono input fills both sides, so nothing
// stale stays on the right. Returns how many it wrote.
inline int writeTake (juce::AudioBuffer<float>& buffer, int pos, int limit, const float* left, const float* right, int n) noexcept
{
    n = std::min ({ n, limit - pos, buffer.getNumSamples() - pos });
    if (n <= 0 || buffer.getNumChannels() < 1)
        return 0;
    buffer.copyFrom (0, pos, left, n);
    if (buffer.getNumChannels() >= 2)
        buffer.copyFrom (1, pos, right != nullptr ? right : left, n);
    return n;
}

// The recorder keeps going for the seam's length after a stop press, past the take's end, so the
// seam can blend in music that continues the take. The take itself still ends at the press.
struct Continuation
{
    std::atomic<int> recorded { 0 };
    int wanted = 0;

    // room: samples of the buffer past the take's end.
    void begin (int room) noexcept
    {
        wanted = std::clamp (room, 0, maxSeamSamples);
        recorded = 0;
    }
    void cancel() noexcept { begin (0); }

    void record (juce::AudioBuffer<float>& buffer, int committed, int takeLength, const float* left, const float* right, int n) noexcept
    {
        const int done = recorded.load();
        if (done < wanted && n > 0)
            recorded = done + writeTake (buffer, takeLength + done, std::min (takeLength + wanted, committed), left, right, n);
    }
};

// Zeroed allocation: pages are committed only when a recording or a load writes them.
inline bool allocateLoop (juce::AudioBuffer<float>& buffer, int channels, int length)
{
    try
    {
        buffer.setSize (channels, length, false, true, false);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        buffer.setSize (0, 0);
        return false;
    }
}
} // namespace zu::dsp::loop

namespace zu::dsp::loop
{
// What the last column scan covered. A load in progress only adds samples past `covered`, so
// while the same load (content) runs, a scan need only redo the columns from there on.
struct WaveformScan
{
    int length = 0, columns = 0, covered = 0;
    juce::uint64 content = 0;
};

inline int waveformColumnEnd (int column, int numColumns, int length) noexcept
{
    return (int) ((double) (column + 1) / numColumns * length);
}

// The first column a scan must redo: 0 unless the last scan was a partial one of the same content,
// length and width, whose columns below the loaded count cannot have changed since.
inline int firstStaleColumn (const WaveformScan& scan, juce::uint64 content, int length, int loaded, int numColumns, int columns) noexcept
{
    if (scan.content != content || scan.length != length || scan.columns != numColumns || columns != numColumns
        || scan.covered >= length || loaded < scan.covered)
        return 0;
    int first = 0;
    while (first < numColumns && waveformColumnEnd (first, numColumns, length) <= scan.covered)
        ++first;
    return first;
}

// The min/max columns of channel 0 the waveform views draw. Locked per column, so the audio
// thread never waits for the whole scan and no reallocation happens under a column being read.
// Each column reads the loaded count again under the lock: a load that started after the scan
// did writes past its first part meanwhile, and only below that count is the buffer written.
// `content` names what fills the buffer (which load); a new one rescans everything.
inline void computeWaveform (const juce::AudioBuffer<float>& buffer, const juce::CriticalSection& lock, int length, const std::atomic<int>& loadedCount, int numColumns, std::vector<float>& mins, std::vector<float>& maxs, int& columns, std::atomic<bool>& dirty, WaveformScan& scan, juce::uint64 content)
{
    if (numColumns < 1)
        return;
    const int loaded = loadedCount.load (std::memory_order_acquire);
    if (length == 0 || loaded == 0)
    {
        mins.clear();
        maxs.clear();
        columns = 0;
        dirty = false;
        scan = {};
        return;
    }

    const int first = firstStaleColumn (scan, content, length, loaded, numColumns, columns);
    mins.resize ((size_t) numColumns);
    maxs.resize ((size_t) numColumns);
    columns = numColumns;
    for (int i = first; i < numColumns; ++i)
    {
        const int s = std::max ((int) ((double) i / numColumns * length), 0);
        int e = std::min (waveformColumnEnd (i, numColumns, length), loaded);
        float lo = 0.0f, hi = 0.0f;
        {
            const juce::ScopedLock sl (lock);
            e = std::min ({ e, buffer.getNumSamples(), loadedCount.load (std::memory_order_acquire) });
            if (s < e && buffer.getNumChannels() > 0)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (0, s), e - s);
                lo = std::min (range.getStart(), 1.0f);
                hi = std::max (range.getEnd(), -1.0f);
            }
        }
        mins[(size_t) i] = lo;
        maxs[(size_t) i] = hi;
    }
    scan = { length, numColumns, loaded, content };
    dirty = loaded < length;
}

// Copies the first length samples of every channel, under the owner's lock.
inline bool copyLoop (const juce::AudioBuffer<float>& buffer, const juce::CriticalSection& lock, int length, juce::AudioBuffer<float>& copy)
{
    const juce::ScopedLock sl (lock);
    length = std::min (length, buffer.getNumSamples());
    if (length <= 0 || buffer.getNumChannels() < 1)
        return false;
    copy.setSize (buffer.getNumChannels(), length);
    for (int ch = 0; ch < copy.getNumChannels(); ++ch)
        copy.copyFrom (ch, 0, buffer, ch, 0, length);
    return true;
}
} // namespace zu::dsp::loop
