#include "dsp/loopers/Looper.h"
#include "dsp/loopers/WavRecordingWriter.h"

#include <cmath>

namespace zu::dsp
{
namespace
{
    constexpr const char* transportIDs[] { "looperRecord", "looperPlay", "looperReverse", "looperHalfSpeed", "looperDoubleSpeed" };
    constexpr const char* gainID = "looperGain";
    constexpr double speedFactors[] { 0.25, 0.5, 1.0, 2.0, 4.0 };
    constexpr int maxSeamSamples = 512;

    bool isPress (float previous, float next) noexcept { return previous <= 0.5f && next > 0.5f; }

    float dbToGain (float dB) noexcept { return dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f; }

    void storePeak (std::atomic<float>& peak, const float* left, const float* right, int n) noexcept
    {
        float largest = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            largest = std::max (largest, std::abs (left[i]));
            if (right != nullptr)
                largest = std::max (largest, std::abs (right[i]));
        }
        if (std::isfinite (largest))
            peak.store (largest, std::memory_order_relaxed);
    }

    struct Region
    {
        int start = 0, end = 0;
        int length() const noexcept { return end - start; }
    };

    Region regionOf (int recordedLength, float loopStart, float loopEnd) noexcept
    {
        return { (int) ((float) recordedLength * loopStart), (int) ((float) recordedLength * loopEnd) };
    }

    // Linear interpolation with both indices held inside lo..hi, so no read leaves the loop.
    float readAt (const float* data, double x, int lo, int hi) noexcept
    {
        const int whole = (int) x;
        const int i0 = juce::jlimit (lo, hi, whole);
        const int i1 = juce::jlimit (lo, hi, whole + 1);
        const auto weight = (float) (x - (double) whole);
        return data[i0] + (data[i1] - data[i0]) * weight;
    }

    double wrapIntoRegion (double p, const Region& r) noexcept
    {
        if (p >= r.end)
            p = std::fmod (p - r.start, (double) r.length()) + r.start;
        if (p < r.start)
            p = r.start;
        return p;
    }
} // namespace

Looper::~Looper()
{
    detach();
    fileLoader.stop();
}

double Looper::speedFactor (int index) noexcept
{
    return index >= 0 && index < 5 ? speedFactors[index] : 1.0;
}

bool Looper::reallocateLoop (int channels, int length)
{
    try
    {
        // Zeroed allocation: pages are committed only when a recording or a load writes them.
        loopBuffer.setSize (channels, length, false, true, false);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        loopBuffer.setSize (0, 0);
        return false;
    }
}

void Looper::prepare (double newSampleRate, double maxSeconds)
{
    const int newMax = (int) (newSampleRate * maxSeconds);
    if (prepared && newSampleRate == sampleRate.load() && newMax == maxLoopLength.load())
        return;

    const juce::ScopedLock sl (lock);
    fileLoader.stop();
    tailSamplesRemaining = 0;
    sampleRate = newSampleRate;
    maxLoopLength = newMax;
    if (loopBuffer.getNumChannels() != 2 || loopBuffer.getNumSamples() != newMax)
        reallocateLoop (2, newMax);
    fileLoader.loadedSamples = 0;
    fileLoader.totalSamples = 0;
    recordPosition = 0;
    playPosition = 0.0;
    recordedLength = 0;
    state = idle;
    playbackSpeedIndex = 2;
    loopStart = 0.0f;
    loopEnd = 1.0f;
    waveformDirty = true;
    prepared = true;
}

void Looper::attach (juce::AudioProcessorValueTreeState* tree)
{
    if (parameters != nullptr)
        detach();
    parameters = tree;
    if (parameters != nullptr)
        bindParameters();
}

void Looper::bindParameters()
{
    for (auto* id : transportIDs)
        parameters->addParameterListener (id, this);
    parameters->addParameterListener (gainID, this);

    for (size_t i = 0; i < lastTransportValues.size(); ++i)
        if (auto* raw = parameters->getRawParameterValue (transportIDs[i]))
            lastTransportValues[i].exchange (raw->load());
    recordRequested = playRequested = reverseRequested = false;
    if (auto* raw = parameters->getRawParameterValue (gainID))
        setGainDb (raw->load());
}

void Looper::detach()
{
    if (parameters == nullptr)
        return;
    for (auto* id : transportIDs)
        parameters->removeParameterListener (id, this);
    parameters->removeParameterListener (gainID, this);
    parameters = nullptr;
}

void Looper::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == gainID)
        setGainDb (newValue);
    else
        handleTransportParameter (parameterID, newValue);
}

void Looper::setGainDb (float dB) noexcept
{
    gainDb = dB;
    gainLinear = dbToGain (dB);
}

void Looper::handleTransportParameter (const juce::String& parameterID, float newValue)
{
    size_t which = 0;
    while (which < lastTransportValues.size() && parameterID != transportIDs[which])
        ++which;
    if (which == lastTransportValues.size() || ! isPress (lastTransportValues[which].exchange (newValue), newValue))
        return;

    // Pressing one transport button clears the other two requests; pressing it again stops.
    auto toggle = [this] (std::atomic<bool>& request, std::atomic<bool>& otherA, std::atomic<bool>& otherB)
    {
        if (! request.exchange (! request.load()))
            otherA = otherB = false;
        applyTransportRequests();
    };

    switch (which)
    {
        case 0:
            toggle (recordRequested, playRequested, reverseRequested);
            break;
        case 1:
            toggle (playRequested, recordRequested, reverseRequested);
            break;
        case 2:
            toggle (reverseRequested, recordRequested, playRequested);
            break;
        case 3:
            playbackSpeedIndex = std::max (0, playbackSpeedIndex.load() - 1);
            break;
        default:
            playbackSpeedIndex = std::min (4, playbackSpeedIndex.load() + 1);
            break;
    }
}

void Looper::applyTransportRequests()
{
    const juce::ScopedLock sl (lock);
    const LooperState wanted = recordRequested ? recording : playRequested  ? playing
                                                         : reverseRequested ? playingReversed
                                                                            : idle;
    if (wanted != state.load())
        setTransportState (wanted);
}

void Looper::setTransportState (LooperState newState)
{
    const juce::ScopedLock sl (lock);
    const LooperState old = state.load();
    if (old == newState)
        return;
    state = newState;

    const bool wasPlaying = old == playing || old == playingReversed;
    const bool nowPlaying = newState == playing || newState == playingReversed;
    if (wasPlaying && nowPlaying)
    {
        playPosition = (double) (int) ((float) recordedLength.load() * loopStart.load());
        return;
    }
    if (wasPlaying && recordedLength > 0)
    {
        tailSamplesRemaining = stopFadeSamples;
        tailPosition = playPosition.load();
        tailState = old;
    }

    if (newState == recording)
    {
        fileLoader.stop();
        if (loopBuffer.getNumChannels() < 2 || loopBuffer.getNumSamples() < maxLoopLength.load())
        {
            tailSamplesRemaining = 0;
            if (! reallocateLoop (2, maxLoopLength.load()))
                state = idle;
        }
        recordPosition = 0;
        recordedLength = 0;
        fileLoader.loadedSamples = 0;
        fileLoader.totalSamples = 0;
    }

    if (old == recording)
    {
        fileLoader.loadedSamples = recordedLength.load();
        fileLoader.totalSamples = recordedLength.load();
        loopStart = 0.0f;
        loopEnd = 1.0f;
        playbackSpeedIndex = 2;
        waveformDirty = true;
    }

    if (nowPlaying)
        playPosition = (double) (int) ((float) recordedLength.load() * loopStart.load());
}

void Looper::processMono (float* samples, int numSamples) noexcept
{
    process (samples, nullptr, numSamples);
}

void Looper::processStereo (float* left, float* right, int numSamples) noexcept
{
    process (left, right, numSamples);
}

void Looper::process (float* left, float* right, int numSamples) noexcept
{
    const juce::ScopedLock sl (lock);
    const bool metering = meteringEnabled.load (std::memory_order_relaxed);
    if (metering)
        storePeak (inputPeak, left, right, numSamples);

    playStopFade (left, right, numSamples);

    const LooperState current = state.load();
    if (current == idle)
        return;
    if (current == recording)
        recordBlock (left, right, numSamples);
    else if (! playBlock (left, right, numSamples))
        return;

    if (metering)
        storePeak (outputPeak, left, right, numSamples);
}

void Looper::recordBlock (const float* left, const float* right, int numSamples) noexcept
{
    // Bounded by the buffer's real size too, in case an allocation failed.
    const int limit = std::min (maxLoopLength.load(), loopBuffer.getNumSamples());
    const bool twoChannels = loopBuffer.getNumChannels() >= 2;
    int pos = recordPosition.load();
    const int n = std::min (numSamples, std::max (limit - pos, 0));
    if (n > 0)
    {
        loopBuffer.copyFrom (0, pos, left, n);
        // A mono recording fills both sides, so nothing stale stays on the right.
        if (twoChannels)
            loopBuffer.copyFrom (1, pos, right != nullptr ? right : left, n);
        pos += n;
        recordPosition = pos;
        recordedLength = pos;
        fileLoader.loadedSamples.store (pos, std::memory_order_release);
        fileLoader.totalSamples = pos;
    }
    if (n < numSamples)
        setTransportState (idle);
}

void Looper::playStopFade (float* left, float* right, int numSamples) noexcept
{
    const int length = recordedLength.load();
    const int bound = std::min ({ length, fileLoader.loadedSamples.load (std::memory_order_acquire), loopBuffer.getNumSamples() });
    if (tailSamplesRemaining <= 0 || bound <= 0 || loopBuffer.getNumChannels() < 1)
    {
        tailSamplesRemaining = 0;
        return;
    }

    const auto region = regionOf (length, loopStart.load(), loopEnd.load());
    const float* ch0 = loopBuffer.getReadPointer (0);
    const float* ch1 = loopBuffer.getReadPointer (std::min (1, loopBuffer.getNumChannels() - 1));
    const float gain = gainLinear.load();
    const double speed = speedFactor (playbackSpeedIndex.load());

    for (int i = 0; i < numSamples && tailSamplesRemaining > 0; ++i)
    {
        const float fade = gain * (float) tailSamplesRemaining-- / (float) stopFadeSamples;
        const double x = tailState == playingReversed ? (region.end - 1) - (tailPosition - region.start) : tailPosition;
        left[i] += readAt (ch0, x, 0, bound - 1) * fade;
        if (right != nullptr)
            right[i] += readAt (ch1, x, 0, bound - 1) * fade;
        tailPosition += speed;
        if (region.length() > 0)
            tailPosition = wrapIntoRegion (tailPosition, region);
    }
}

bool Looper::playBlock (float* left, float* right, int numSamples) noexcept
{
    const int length = recordedLength.load();
    const int playable = std::min ({ fileLoader.loadedSamples.load (std::memory_order_acquire), length, loopBuffer.getNumSamples() });
    if (playable <= 0 || loopBuffer.getNumChannels() < 1)
        return false;

    auto region = regionOf (length, loopStart.load(), loopEnd.load());
    if (region.start >= playable)
        region.start = std::max (playable - 1, 0);
    region.end = std::min (region.end, playable);
    if (region.length() < 1)
        return false;

    const float gain = gainLinear.load();
    const double speed = speedFactor (playbackSpeedIndex.load());
    const int seam = std::min (region.length() / 2, maxSeamSamples);
    const bool reversed = state.load() == playingReversed;
    const float* ch0 = loopBuffer.getReadPointer (0);
    const float* ch1 = loopBuffer.getReadPointer (std::min (1, loopBuffer.getNumChannels() - 1));
    const int last = region.end - 1;
    auto mirror = [&] (double p)
    { return reversed ? last - (p - region.start) : p; };

    // A marker moved under the play position puts it back inside the region first.
    double p = wrapIntoRegion (playPosition.load(), region);
    for (int i = 0; i < numSamples; ++i)
    {
        const double x = mirror (p);
        float l = readAt (ch0, x, region.start, last);
        float r = right != nullptr ? readAt (ch1, x, region.start, last) : 0.0f;

        // Before the wrap, blend towards the material that leads into the region's start, so the
        // last sample joins the first one without a jump.
        const double intoSeam = p - (region.end - seam);
        if (seam > 0 && intoSeam >= 0.0)
        {
            const auto t = (float) ((intoSeam + 1.0) / (seam + 1.0));
            const double across = mirror (p - region.length());
            l += (readAt (ch0, across, 0, playable - 1) - l) * t;
            if (right != nullptr)
                r += (readAt (ch1, across, 0, playable - 1) - r) * t;
        }

        left[i] += l * gain;
        if (right != nullptr)
            right[i] += r * gain;
        p = wrapIntoRegion (p + speed, region);
    }
    playPosition = p;
    return true;
}

bool Looper::loadFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    {
        // Nothing may read the buffer while the loader resizes it: no playback, no fade, no old load.
        const juce::ScopedLock sl (lock);
        state = idle;
        tailSamplesRemaining = 0;
        fileLoader.stop();
    }

    fileLoader.onChunkLoaded = [this]
    { waveformDirty = true; };
    if (! fileLoader.load (file, loopBuffer, maxLoopLength.load(), initialLoadSamples))
        return false;

    const juce::ScopedLock sl (lock);
    recordedLength = fileLoader.totalSamples.load();
    recordPosition = fileLoader.totalSamples.load();
    playPosition = 0.0;
    loopStart = 0.0f;
    loopEnd = 1.0f;
    playbackSpeedIndex = 2;
    waveformDirty = true;
    return true;
}

bool Looper::saveRecording (const juce::File& file)
{
    // A loop still loading would be saved cut short; refuse until it is complete.
    if (recordedLength.load() == 0 || fileLoader.isLoading())
        return false;

    juce::AudioBuffer<float> copy;
    double rate = 0.0;
    {
        const juce::ScopedLock sl (lock);
        const int length = std::min (recordedLength.load(), loopBuffer.getNumSamples());
        if (length <= 0)
            return false;
        copy.setSize (loopBuffer.getNumChannels(), length);
        for (int ch = 0; ch < copy.getNumChannels(); ++ch)
            copy.copyFrom (ch, 0, loopBuffer, ch, 0, length);
        rate = sampleRate.load();
    }
    return zu::writeWavRecording (file, copy, rate);
}

void Looper::computeWaveformDisplay (int numColumns)
{
    if (numColumns < 1)
        return;

    const int length = recordedLength.load();
    const int loaded = fileLoader.loadedSamples.load (std::memory_order_acquire);
    if (length == 0 || loaded == 0)
    {
        waveformMin.clear();
        waveformMax.clear();
        waveformColumns = 0;
        waveformDirty = false;
        return;
    }

    waveformMin.resize ((size_t) numColumns);
    waveformMax.resize ((size_t) numColumns);
    waveformColumns = numColumns;
    for (int i = 0; i < numColumns; ++i)
    {
        const int s = (int) ((double) i / numColumns * length);
        int e = std::min ((int) ((double) (i + 1) / numColumns * length), loaded);
        float lo = 0.0f, hi = 0.0f;
        {
            // Locked per column: the audio thread never waits for the whole scan, and a
            // reallocation cannot happen under a column being read.
            const juce::ScopedLock sl (lock);
            e = std::min (e, loopBuffer.getNumSamples());
            if (s < e && loopBuffer.getNumChannels() > 0)
            {
                auto range = juce::FloatVectorOperations::findMinAndMax (loopBuffer.getReadPointer (0, std::max (s, 0)), e - std::max (s, 0));
                lo = std::min (range.getStart(), 1.0f);
                hi = std::max (range.getEnd(), -1.0f);
            }
        }
        waveformMin[(size_t) i] = lo;
        waveformMax[(size_t) i] = hi;
    }
    waveformDirty = loaded < length;
}

double Looper::getPositionSeconds() const noexcept
{
    const double position = state.load() == recording ? (double) recordPosition.load() : playPosition.load();
    return position / sampleRate.load();
}

double Looper::getPrecisePositionProportion() const noexcept
{
    const int length = recordedLength.load();
    if (length == 0)
        return 0.0;
    if (state.load() == recording)
        return maxLoopLength.load() > 0 ? (double) recordPosition.load() / maxLoopLength.load() : 0.0;
    const auto region = regionOf (length, loopStart.load(), loopEnd.load());
    if (region.length() <= 0)
        return 0.0;
    const double offset = playPosition.load() - region.start;
    return (offset < 0.0 ? region.length() + offset : offset) / region.length();
}
} // namespace zu::dsp
