#include "dsp/loopers/TestAudioPlayer.h"
#include "core/ParameterIds.h"
#include "dsp/SignalGuards.h"
#include "dsp/loopers/LoopPlayback.h"
#include "dsp/loopers/WavRecordingWriter.h"
#include "io/FileReading.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zu
{
namespace
{
    namespace loop = dsp::loop;

    // Compared in lower case, so "TAKE.WAV" is as much an audio file as "take.wav".
    bool hasAudioExtension (const juce::File& file)
    {
        static const juce::StringArray extensions { ".wav", ".aiff", ".aif", ".flac", ".mp3", ".ogg" };
        return extensions.contains (file.getFileExtension().toLowerCase());
    }

    // Full paths without regard to case; the exact spelling only breaks ties, so the order is total.
    struct FolderOrder
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            const auto& pa = a.getFullPathName();
            const auto& pb = b.getFullPathName();
            const int folded = pa.compareIgnoreCase (pb);
            return folded != 0 ? folded : pa.compare (pb);
        }
    };

    // The regular audio files beside file, in folder order: a named pipe or a device with an audio
    // name would block or never end when it is opened.
    juce::Array<juce::File> listAudioFolder (const juce::File& file)
    {
        juce::Array<juce::File> list;
        if (! isRegularFile (file))
            return list;
        for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, "*", juce::File::findFiles))
            if (hasAudioExtension (entry.getFile()) && isRegularFile (entry.getFile()))
                list.add (entry.getFile());
        FolderOrder order;
        list.sort (order);
        return list;
    }
} // namespace

template <TestAudioPlayer::Button which>
constexpr dsp::ParameterEntry<TestAudioPlayer> TestAudioPlayer::buttonEntry (const char* id)
{
    return dsp::storedEntry<TestAudioPlayer> (id, [] (TestAudioPlayer& player, float value, dsp::ValueSource source)
                                              { player.handleButton (which, value, source); });
}

const std::array<dsp::ParameterEntry<TestAudioPlayer>, TestAudioPlayer::buttonCount + 1> TestAudioPlayer::parameterTable {
    buttonEntry<playButton> (ids::testPlayer::play),
    buttonEntry<reverseButton> (ids::testPlayer::reverse),
    buttonEntry<recordButton> (ids::testPlayer::record),
    buttonEntry<halfSpeedButton> (ids::testPlayer::halfSpeed),
    buttonEntry<doubleSpeedButton> (ids::testPlayer::doubleSpeed),
    buttonEntry<prevFileButton> (ids::testPlayer::prevFile),
    buttonEntry<nextFileButton> (ids::testPlayer::nextFile),
    dsp::storedEntry<TestAudioPlayer> (ids::testPlayer::gain, [] (TestAudioPlayer& player, float value, dsp::ValueSource)
                                       { player.parameterGainDb = value; }),
};

TestAudioPlayer::TestAudioPlayer() = default;

TestAudioPlayer::~TestAudioPlayer()
{
    cancelPendingUpdate();
    detach();
    const juce::ScopedLock sl (lock);
    current = nullptr;
    owned.reset();
    retired.clear();
}

double TestAudioPlayer::speedFactor (int index) noexcept
{
    return loop::speedFactor (index);
}

void TestAudioPlayer::prepare (double newSampleRate, int, double maxSeconds)
{
    sampleRate = newSampleRate;
    const int length = (int) std::clamp (newSampleRate * maxSeconds, 0.0, (double) std::numeric_limits<int>::max());
    maxRecordLength = length;
    // Only samples below the write position are ever read, so a buffer of the right shape needs
    // no clearing; a new one comes zeroed without touching its pages.
    if (recordStorage.audio().getNumChannels() != 2 || recordStorage.capacity() != length)
        if (! allocateRecordBuffer (length))
            maxRecordLength = 0;
}

// The audio thread writes through raw pointers taken here, so it never touches the buffer object
// that the message thread reads when a take is finished.
bool TestAudioPlayer::allocateRecordBuffer (int length)
{
    const bool ok = recordStorage.prepare (2, length, sampleRate.load()) && recordStorage.audio().getNumChannels() == 2;
    recordCapacity = ok ? length : 0;
    auto& audio = recordStorage.audio();
    recordChannels = { ok ? audio.getWritePointer (0) : nullptr, ok ? audio.getWritePointer (1) : nullptr };
    return ok;
}

void TestAudioPlayer::attach (juce::AudioProcessorValueTreeState* tree)
{
    if (binding.attach (tree, {}))
        binding.bind<TestAudioPlayer> (*this, parameterTable);
}

void TestAudioPlayer::detach()
{
    binding.detach();
}

void TestAudioPlayer::parameterChanged (const juce::String& parameterID, float newValue)
{
    binding.deliverChange<TestAudioPlayer> (*this, parameterTable, parameterID, newValue);
}

void TestAudioPlayer::handleButton (Button which, float newValue, dsp::ValueSource source)
{
    // A button already held while binding is only seen, not pressed.
    const float previous = lastButtonValues[which].exchange (newValue);
    if (source == dsp::ValueSource::binding || ! loop::isPress (previous, newValue))
        return;

    // Host automation may call this on the audio thread: anything beyond flags is left to the
    // message thread.
    switch (which)
    {
        case playButton:
            pressDirection (false);
            break;
        case reverseButton:
            pressDirection (true);
            break;
        case recordButton:
            ++pendingRecordPresses;
            triggerAsyncUpdate();
            break;
        case halfSpeedButton:
            playbackSpeedIndex = std::max (0, playbackSpeedIndex.load() - 1);
            break;
        case doubleSpeedButton:
            playbackSpeedIndex = std::min (4, playbackSpeedIndex.load() + 1);
            break;
        case prevFileButton:
            --pendingFileSteps;
            triggerAsyncUpdate();
            break;
        case nextFileButton:
        case buttonCount:
            ++pendingFileSteps;
            triggerAsyncUpdate();
            break;
    }
}

// The direction that plays stops; the other one turns playback round without restarting it.
void TestAudioPlayer::pressDirection (bool reversed) noexcept
{
    recording = false;
    if (playing.load() && reversePlayback.load() == reversed)
    {
        playing = false;
        reversePlayback = false;
        return;
    }
    reversePlayback = reversed;
    playing = true;
}

void TestAudioPlayer::handleAsyncUpdate()
{
    const juce::ScopedLock sl (lock);
    if (limitReached.exchange (false))
        takeOverRecording (recordPosition.load (std::memory_order_acquire));

    for (int presses = pendingRecordPresses.exchange (0); presses > 0; --presses)
        toggleRecording();

    if (const int steps = pendingFileSteps.exchange (0); steps != 0)
        stepFile (steps);

    freeRetired();
    // The audio thread may still hold the old material: look again at the next poll.
    if (! retired.empty())
        triggerAsyncUpdate();
}

void TestAudioPlayer::toggleRecording()
{
    if (recording.load())
    {
        recording = false;
        takeOverRecording (recordPosition.load (std::memory_order_acquire));
    }
    else
    {
        startRecording();
    }
}

void TestAudioPlayer::startRecording()
{
    if (maxRecordLength.load() == 0 || recordCapacity == 0)
    {
        // Never prepared: the audio thread does not touch the buffer while no recording runs.
        const int length = (int) (sampleRate.load() * defaultRecordSeconds);
        if (! allocateRecordBuffer (length))
            return;
        maxRecordLength = length;
    }
    playing = false;
    reversePlayback = false;
    recordStorage.noteRecordHead (0);
    recordingOutOfMemory = false;
    recordPosition = 0;
    recording = true;
}

void TestAudioPlayer::takeOverRecording (int length)
{
    playing = false;
    length = std::min (length, recordCapacity);
    if (length <= shortestTake)
        return;

    auto take = std::make_unique<Material>();
    if (! loop::allocateLoop (take->audio, 2, length))
        return;
    for (int ch = 0; ch < 2; ++ch)
    {
        take->audio.copyFrom (ch, 0, recordChannels[(size_t) ch], length);
        auto* samples = take->audio.getWritePointer (ch, length - recordFadeSamples);
        for (int k = 0; k < recordFadeSamples; ++k)
            samples[k] *= 1.0f - (float) k / (float) recordFadeSamples;
    }
    take->loader.totalSamples = length;
    take->loader.loadedSamples = length;
    publish (std::move (take));

    // The folder list stays, so next and previous continue from the last loaded file.
    displayName = "Recording";
    currentFile = juce::File();
}

void TestAudioPlayer::stepFile (int steps)
{
    juce::File chosen;
    {
        const juce::ScopedLock sl (lock);
        const int count = fileList.size();
        if (count == 0)
            return;
        currentIndex = ((currentIndex + steps) % count + count) % count;
        chosen = fileList[currentIndex];
    }
    loadFile (chosen);
}

void TestAudioPlayer::randomFile()
{
    juce::File chosen;
    {
        const juce::ScopedLock sl (lock);
        const int count = fileList.size();
        if (count < 2)
            return;
        int next = currentIndex;
        while (next == currentIndex)
            next = juce::Random::getSystemRandom().nextInt (count);
        currentIndex = next;
        chosen = fileList[next];
    }
    loadFile (chosen);
}

bool TestAudioPlayer::loadFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    // A new buffer of its own: the one playing stays untouched until the new one is handed over,
    // and stays altogether when the file cannot be read or does not fit in memory. The file is
    // opened, its first part read and its folder listed before the player lock is taken: a host
    // thread restoring a state waits for that lock, and a slow file must not hold it.
    auto next = std::make_unique<Material>();
    next->loader.onChunkLoaded = [this]
    { waveformDirty = true; };
    const int cap = maxRecordLength.load() > 0 ? maxRecordLength.load() : (int) (sampleRate.load() * defaultRecordSeconds);
    const bool loaded = next->loader.load (file, next->audio, cap, initialLoadSamples, AudioFileLoader::maxPlayableChannels);
    auto folder = loaded ? listAudioFolder (file) : juce::Array<juce::File>();

    const juce::ScopedLock sl (lock);
    const bool wasPlaying = playing.load();
    const bool wasReversed = reversePlayback.load();
    playing = false;
    recording = false;
    if (! loaded)
        return false;

    const bool hasMaterial = next->loader.totalSamples.load() > 0;
    publish (std::move (next));
    adoptFile (file, std::move (folder));

    if (wasPlaying && hasMaterial)
    {
        reversePlayback = wasReversed;
        playing = true;
    }
    return true;
}

void TestAudioPlayer::publish (std::unique_ptr<Material> next)
{
    next->generation = ++generations;
    if (owned != nullptr)
    {
        owned->loader.stop();
        retired.push_back (std::move (owned));
    }
    owned = std::move (next);
    current.store (owned.get());
    // New material starts from its beginning; the audio thread also resets it at its first block,
    // but a stopped player must report the new position at once.
    playPosition = 0.0;
    loopStart = 0.0f;
    loopEnd = 1.0f;
    waveformDirty = true;
    freeRetired();
    if (! retired.empty())
        triggerAsyncUpdate();
}

void TestAudioPlayer::freeRetired()
{
    const auto* held = inUse.load();
    retired.erase (std::remove_if (retired.begin(), retired.end(), [held] (const auto& m)
                                   { return m.get() != held; }),
                   retired.end());
}

void TestAudioPlayer::adoptFile (const juce::File& file, juce::Array<juce::File> folder)
{
    currentFile = file;
    displayName = file.getFileNameWithoutExtension();
    fileList = std::move (folder);
    currentIndex = fileList.indexOf (currentFile);
}

bool TestAudioPlayer::saveRecording (const juce::File& file)
{
    const juce::ScopedLock sl (lock);
    if (owned == nullptr)
        return false;
    // A file still loading would be saved cut short.
    const int loaded = owned->loader.loadedSamples.load (std::memory_order_acquire);
    if (loaded == 0 || owned->loader.isLoading() || loaded < owned->loader.totalSamples.load()
        || loaded != owned->audio.getNumSamples())
        return false;

    if (! writeWavRecording (file, owned->audio, sampleRate.load()))
        return false;
    adoptFile (file, listAudioFolder (file));
    return true;
}

void TestAudioPlayer::computeWaveformDisplay (int numColumns)
{
    // The whole scan under the lock keeps the material alive; the audio thread never waits for it.
    const juce::ScopedLock sl (lock);
    static const juce::AudioBuffer<float> nothing;
    static const std::atomic<int> noneLoaded { 0 };
    const auto& audio = owned != nullptr ? owned->audio : nothing;
    const int total = owned != nullptr ? owned->loader.totalSamples.load() : 0;
    const auto& loaded = owned != nullptr ? owned->loader.loadedSamples : noneLoaded;
    const auto content = owned != nullptr ? ((juce::uint64) owned->generation << 32) | owned->loader.loadSerial.load() : 0;
    loop::computeWaveform (audio, lock, total, loaded, numColumns, waveformMin, waveformMax, waveformColumns, waveformDirty, waveformScan, content);
}

double TestAudioPlayer::getLengthSeconds() const
{
    const double rate = sampleRate.load();
    return rate > 0.0 ? getNumTotalSamples() / rate : 0.0;
}

double TestAudioPlayer::getPositionSeconds() const
{
    const double rate = sampleRate.load();
    if (! (rate > 0.0))
        return 0.0;
    return (recording.load() ? (double) recordPosition.load() : playPosition.load()) / rate;
}

float TestAudioPlayer::getPositionProportion() const
{
    if (recording.load())
    {
        const int limit = maxRecordLength.load();
        return limit > 0 ? (float) recordPosition.load() / (float) limit : 0.0f;
    }
    const int total = getNumTotalSamples();
    return total > 0 ? (float) (playPosition.load() / total) : 0.0f;
}

float TestAudioPlayer::getLoadProgress() const
{
    const juce::ScopedLock sl (lock);
    return owned != nullptr ? owned->loader.getProgress() : 1.0f;
}

int TestAudioPlayer::getNumLoadedSamples() const
{
    const juce::ScopedLock sl (lock);
    return owned != nullptr ? owned->loader.loadedSamples.load() : 0;
}

int TestAudioPlayer::getNumTotalSamples() const
{
    const juce::ScopedLock sl (lock);
    return owned != nullptr ? owned->loader.totalSamples.load() : 0;
}

bool TestAudioPlayer::isLoading() const
{
    const juce::ScopedLock sl (lock);
    return owned != nullptr && owned->loader.isLoading();
}

juce::File TestAudioPlayer::getCurrentFile() const
{
    const juce::ScopedLock sl (lock);
    return currentFile;
}

juce::String TestAudioPlayer::getDisplayName() const
{
    const juce::ScopedLock sl (lock);
    return displayName;
}

juce::Array<juce::File> TestAudioPlayer::getFileList() const
{
    const juce::ScopedLock sl (lock);
    return fileList;
}

int TestAudioPlayer::getCurrentIndex() const
{
    const juce::ScopedLock sl (lock);
    return currentIndex;
}

// Publishes the material it is about to read, then checks it is still the current one: a
// replacement that missed the mark is seen here, and one that saw it waits before freeing.
TestAudioPlayer::Material* TestAudioPlayer::acquireMaterial() noexcept
{
    auto* material = current.load();
    for (;;)
    {
        inUse.store (material);
        auto* again = current.load();
        if (again == material)
            return material;
        material = again;
    }
}

void TestAudioPlayer::process (float* left, float* right, int numSamples, float gainDb) noexcept
{
    if (numSamples <= 0)
        return;

    if (recording.load())
    {
        recordBlock (left, right, numSamples);
        return;
    }
    if (! playing.load())
        return;

    const float dB = gainDb > -100.0f ? gainDb : parameterGainDb.load();
    if (auto* material = acquireMaterial())
        playBlock (*material, left, right, numSamples, loop::dbToGain (dB));
    inUse.store (nullptr);
}

void TestAudioPlayer::recordBlock (const float* left, const float* right, int numSamples) noexcept
{
    const int capacity = std::min (maxRecordLength.load(), recordCapacity);
    const int committed = recordStorage.committedSamples();
    const int limit = std::min (capacity, committed);
    const int start = recordPosition.load();
    const int end = std::clamp (start + numSamples, start, std::max (limit, start));
    auto* outL = recordChannels[0];
    auto* outR = recordChannels[1];
    for (int c = start; c < end; ++c)
    {
        const float fade = c < recordFadeSamples ? (float) c / (float) recordFadeSamples : 1.0f;
        outL[c] = left[c - start] * fade;
        outR[c] = right[c - start] * fade;
    }

    // A recording started meanwhile owns the position; this block's samples then count for nothing.
    int expected = start;
    if (! recordPosition.compare_exchange_strong (expected, end, std::memory_order_release))
        return;

    recordStorage.noteRecordHead (end);
    if (end - start < numSamples)
    {
        // The limit finishes the take as a record press would, on the message thread. The
        // committer keeps a lead far ahead; reaching its end means the system refused more.
        if (committed < capacity && end >= committed)
            recordingOutOfMemory = true;
        recording = false;
        limitReached = true;
        triggerAsyncUpdate();
    }
}

void TestAudioPlayer::playBlock (const Material& material, float* left, float* right, int numSamples, float gain) noexcept
{
    const int playable = material.loader.loadedSamples.load (std::memory_order_acquire);
    const int total = material.loader.totalSamples.load();
    if (playable <= 0 || material.audio.getNumChannels() < 1)
        return;

    if (material.generation != playedGeneration)
    {
        playedGeneration = material.generation;
        playPosition = 0.0;
    }

    // The panel's markers are written unsynchronised; keep whatever arrives inside 0..1.
    const auto fraction = [] (float value, double fallback)
    { return std::isfinite (value) ? juce::jlimit (0.0, 1.0, (double) value) : fallback; };
    const double regionStart = fraction (loopStart.load(), 0.0);
    const double regionEnd = fraction (loopEnd.load(), 1.0);
    int start = (int) (total * regionStart);
    int end = (int) (total * regionEnd);
    if (start >= playable)
        start = std::max (playable - 1, 0);
    end = std::min (end, playable);
    const int length = end - start;
    if (length <= 0)
        return;

    const int half = length / 2;
    const double fadeLength = std::min (half, edgeFadeSamples);
    const double speed = speedFactor (playbackSpeedIndex.load());
    const bool reversed = reversePlayback.load();
    const float* ch0 = material.audio.getReadPointer (0);
    const float* ch1 = material.audio.getReadPointer (material.audio.getNumChannels() > 1 ? 1 : 0);
    const int last = playable - 1;

    double u = playPosition.load();
    for (int i = 0; i < numSamples; ++i)
    {
        if (u >= end)
            u = std::fmod (u - start, (double) length) + start;
        if (u < start)
            u = end - 1;

        // Never below the first sample: a fractional reverse position would extrapolate.
        const double x = reversed ? std::max ((end - 1) - (u - start), 0.0) : u;
        float l = loop::readAt (ch0, x, 0, last);
        float r = loop::readAt (ch1, x, 0, last);

        if (half > 0)
        {
            const double w = u - start;
            const double edge = w < fadeLength ? w / fadeLength : w > length - fadeLength ? (length - w) / fadeLength
                                                                                          : 1.0;
            l *= (float) edge;
            r *= (float) edge;
        }

        left[i] += gain * l;
        right[i] += gain * r;

        u += speed;
        if (u >= end)
            u = std::fmod (u - start, (double) length) + start;
        if (u < start)
            u = start;
    }
    playPosition = u;

    if (meteringEnabled.load (std::memory_order_relaxed))
        dsp::SignalGuards::storePeak (outputPeak, left, right != left ? right : nullptr, numSamples);
}
} // namespace zu
