#include "dsp/loopers/Looper.h"
#include "core/ParameterIds.h"
#include "dsp/loopers/WavRecordingWriter.h"

namespace zu::dsp
{
template <size_t which>
constexpr ParameterEntry<Looper> Looper::transportEntry (const char* id)
{
    return storedEntry<Looper> (id, [] (Looper& looper, float value, ValueSource source)
                                { looper.handleTransportParameter (which, value, source); });
}

const std::array<ParameterEntry<Looper>, 6> Looper::parameterTable {
    transportEntry<0> (ids::looper::record),
    transportEntry<1> (ids::looper::play),
    transportEntry<2> (ids::looper::reverse),
    transportEntry<3> (ids::looper::halfSpeed),
    transportEntry<4> (ids::looper::doubleSpeed),
    storedEntry<Looper> (ids::looper::gain, [] (Looper& looper, float value, ValueSource)
                         { looper.setGainDb (value); }),
};

Looper::~Looper()
{
    detach();
    fileLoader.stop();
}

void Looper::prepare (double newSampleRate, double maxSeconds)
{
    const int newMax = (int) (newSampleRate * maxSeconds);
    if (prepared && newSampleRate == sampleRate.load() && newMax == maxLoopLength.load())
        return;

    const juce::ScopedLock sl (lock);
    fileLoader.stop();
    tail.remaining = 0;
    continuation.cancel();
    sampleRate = newSampleRate;
    maxLoopLength = newMax;
    storage.prepare (2, newMax, newSampleRate);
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
    if (binding.attach (tree, {}))
        bindParameters();
}

void Looper::bindParameters()
{
    recordRequested = playRequested = reverseRequested = false;
    binding.bind<Looper> (*this, parameterTable);
}

void Looper::detach()
{
    binding.detach();
}

void Looper::parameterChanged (const juce::String& parameterID, float newValue)
{
    binding.deliverChange<Looper> (*this, parameterTable, parameterID, newValue);
}

void Looper::setGainDb (float dB) noexcept
{
    gainDb = dB;
    gainLinear = loop::dbToGain (dB);
}

void Looper::handleTransportParameter (size_t which, float newValue, ValueSource source)
{
    // A button already held while binding is only seen, not pressed; its next rising edge is.
    const float previous = lastTransportValues[which].exchange (newValue);
    if (source == ValueSource::binding || ! loop::isPress (previous, newValue))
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
        playAfterWrap = false;
        return;
    }
    if (wasPlaying && recordedLength > 0)
    {
        tail.begin (playPosition.load(), old == playingReversed);
    }

    if (newState == recording)
    {
        fileLoader.stop();
        if (loopBuffer.getNumChannels() < 2 || loopBuffer.getNumSamples() < maxLoopLength.load())
        {
            tail.remaining = 0;
            if (! storage.reshape (2, maxLoopLength.load()))
                state = idle;
        }
        storage.noteRecordHead (0);
        continuation.cancel();
        recordingOutOfMemory = false;
        recordPosition = 0;
        recordedLength = 0;
        fileLoader.loadedSamples = 0;
        fileLoader.totalSamples = 0;
    }

    if (old == recording)
    {
        // Only into pages the record lead already holds: a take cut short by memory asks for none.
        continuation.begin (std::min (loopBuffer.getNumSamples(), storage.committedSamples()) - recordedLength.load());
        storage.hold (recordedLength.load() + continuation.wanted);
        fileLoader.loadedSamples = recordedLength.load();
        fileLoader.totalSamples = recordedLength.load();
        loopStart = 0.0f;
        loopEnd = 1.0f;
        playbackSpeedIndex = 2;
        waveformDirty = true;
    }

    if (nowPlaying)
    {
        playPosition = (double) (int) ((float) recordedLength.load() * loopStart.load());
        playAfterWrap = false;
    }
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
    // A file load holds the lock through its disk read; this block then passes the input dry
    // rather than stalling the callback.
    const juce::ScopedTryLock sl (lock);
    const bool metering = meteringEnabled.load (std::memory_order_relaxed);
    if (metering)
        SignalGuards::storePeak (inputPeak, left, right, numSamples);
    if (! sl.isLocked())
    {
        if (metering)
            SignalGuards::storePeak (outputPeak, left, right, numSamples);
        return;
    }

    // Taken from the input before any playback is added to it.
    const LooperState current = state.load();
    if (current != recording)
        continuation.record (loopBuffer, storage.committedSamples(), recordedLength.load(), left, right, numSamples);

    const double speed = speedFactor (playbackSpeedIndex.load());
    tail.play (source(), loopStart.load(), loopEnd.load(), speed, gainLinear.load(), left, right, numSamples);

    if (current == idle)
        return;
    if (current == recording)
    {
        recordBlock (left, right, numSamples);
    }
    else
    {
        loop::PlayHead head { playPosition.load(), playAfterWrap };
        const auto result = loop::playRegion (source(), loopStart.load(), loopEnd.load(), current == playingReversed, speed, gainLinear.load(), head, left, right, numSamples);
        if (! result.played)
            return;
        playPosition = head.position;
        playAfterWrap = head.afterWrap;
    }

    if (metering)
        SignalGuards::storePeak (outputPeak, left, right, numSamples);
}

void Looper::recordBlock (const float* left, const float* right, int numSamples) noexcept
{
    // Bounded by the buffer's real size too, and by what is committed of it.
    const int limit = std::min (maxLoopLength.load(), loopBuffer.getNumSamples());
    const int committed = storage.committedSamples();
    int pos = recordPosition.load();
    const int n = loop::writeTake (loopBuffer, pos, std::min (limit, committed), left, right, numSamples);
    if (n > 0)
    {
        pos += n;
        recordPosition = pos;
        recordedLength = pos;
        fileLoader.loadedSamples.store (pos, std::memory_order_release);
        fileLoader.totalSamples = pos;
        storage.noteRecordHead (pos);
    }
    if (n < numSamples)
    {
        // The committer keeps a lead far ahead; reaching its end means the system refused more.
        if (committed < limit && pos >= committed)
            recordingOutOfMemory = true;
        setTransportState (idle);
        continuation.record (loopBuffer, committed, pos, left + n, right != nullptr ? right + n : nullptr, numSamples - n);
    }
}

loop::LoopSource Looper::source() const noexcept
{
    return { loopBuffer, recordedLength.load(), fileLoader.loadedSamples.load (std::memory_order_acquire), continuation.recorded.load() };
}

bool Looper::loadFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    // Nothing may read the buffer while the loader resizes it: no playback, no fade, no old load,
    // no playable length until the load has set it, and no block or waveform scan, which read the
    // buffer's size under the lock, until the first part is in.
    const juce::ScopedLock sl (lock);
    state = idle;
    tail.remaining = 0;
    fileLoader.stop();
    const int keptLength = recordedLength.exchange (0);

    fileLoader.onChunkLoaded = [this]
    { waveformDirty = true; };
    if (! fileLoader.load (file, storage, maxLoopLength.load(), initialLoadSamples, AudioFileLoader::maxPlayableChannels))
    {
        recordedLength = keptLength; // an unreadable file leaves the loop as it was
        return false;
    }

    // No block runs while the lock is held, so the take's continuation goes only with a good load.
    continuation.cancel();
    recordedLength = fileLoader.totalSamples.load();
    recordPosition = fileLoader.totalSamples.load();
    playPosition = 0.0;
    playAfterWrap = false;
    loopStart = 0.0f;
    loopEnd = 1.0f;
    playbackSpeedIndex = 2;
    waveformDirty = true;
    return true;
}

bool Looper::saveRecording (const juce::File& file)
{
    // A loop still loading would be saved cut short, and one whose file shrank while it loaded
    // would be saved with silence in place of the rest; refuse both.
    if (recordedLength.load() == 0 || fileLoader.isLoading() || fileLoader.fellShort())
        return false;

    juce::AudioBuffer<float> copy;
    const double rate = sampleRate.load();
    if (! loop::copyLoop (loopBuffer, lock, recordedLength.load(), copy))
        return false;
    return zu::writeWavRecording (file, copy, rate);
}

void Looper::computeWaveformDisplay (int numColumns)
{
    loop::computeWaveform (loopBuffer, lock, recordedLength.load(), fileLoader.loadedSamples, numColumns, waveformMin, waveformMax, waveformColumns, waveformDirty, waveformScan, fileLoader.loadSerial.load());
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
    const auto region = loop::regionOf (length, loopStart.load(), loopEnd.load());
    if (region.length() <= 0)
        return 0.0;
    const double offset = playPosition.load() - region.start;
    return (offset < 0.0 ? region.length() + offset : offset) / region.length();
}
} // namespace zu::dsp
