/*
 * Records, plays, mixes, saves and loads six loop slots that share one lock. Parameter changes
 * arrive through the table as button edges or gains; a press changes the active slot's state at
 * once or, in tie mode, is parked until slot 1 wraps. Each audio block tries the lock, splits at
 * slot 1's wrap when tied, records the input and then plays the slots over it or into the send
 * buffer. Lengths, positions and states are atomics, so the getters read them without the lock.
 * prepare comes before recording, since the maximum length is 0 until then.
 */
#include "dsp/loopers/AdvancedLooper.h"
#include "dsp/loopers/WavRecordingWriter.h"

#include <algorithm>
#include <atomic>

namespace zu::dsp
{
namespace
{
    constexpr int initialLoadSamples = 44100;

    // The table's rows keep pointers to their IDs, so the slot gain IDs live as long as it does.
    const auto slotGainIDs = []
    {
        // The suffix counts from 0, so the first slot's ID ends in "0". This array must stay above
        // parameterTable: both are built at start-up in file order, and the table takes c_str()
        // pointers from it.
        std::array<std::string, AdvancedLooper::numSlots> names;
        for (size_t i = 0; i < names.size(); ++i)
            names[i] = ids::advancedLooper::slotGainPrefix + std::to_string (i);
        return names;
    }();
} // namespace

// The button number is a template argument, so the lambda needs no capture. The same number
// indexes lastButtonValues and picks the case in handleTransportParameter, so the three must stay
// in step.
template <size_t which>
ParameterEntry<AdvancedLooper> AdvancedLooper::buttonEntry (const char* id)
{
    return storedEntry<AdvancedLooper> (id, [] (AdvancedLooper& looper, float value, ValueSource source)
                                        { looper.handleTransportParameter (which, value, source); });
}

template <int slot>
ParameterEntry<AdvancedLooper> AdvancedLooper::slotGainEntry()
{
    return storedEntry<AdvancedLooper> (slotGainIDs[(size_t) slot].c_str(), [] (AdvancedLooper& looper, float value, ValueSource)
                                        { looper.setSlotGainDb (slot, value); });
}

namespace advLoop = ids::advancedLooper;

// Seven buttons, the main gain and tie mode make the 9, and six slot gains bring the table to 15
// rows. The slotGainEntry rows are written out by hand, so a change of numSlots needs a matching
// change here.
const std::array<ParameterEntry<AdvancedLooper>, 9 + AdvancedLooper::numSlots> AdvancedLooper::parameterTable {
    buttonEntry<0> (advLoop::record),
    buttonEntry<1> (advLoop::play),
    buttonEntry<2> (advLoop::reverse),
    buttonEntry<3> (advLoop::halfSpeed),
    buttonEntry<4> (advLoop::doubleSpeed),
    buttonEntry<5> (advLoop::slotNext),
    buttonEntry<6> (advLoop::slotPrev),
    storedEntry<AdvancedLooper> (advLoop::mainGain, [] (AdvancedLooper& looper, float value, ValueSource)
                                 {
                                     looper.mainGainDb = value;
                                     looper.mainGainLinear = loop::dbToGain (value); }),
    storedEntry<AdvancedLooper> (advLoop::tiedBuffers, [] (AdvancedLooper& looper, float value, ValueSource)
                                 { looper.tiedBuffers = value > 0.5f; }),
    slotGainEntry<0>(),
    slotGainEntry<1>(),
    slotGainEntry<2>(),
    slotGainEntry<3>(),
    slotGainEntry<4>(),
    slotGainEntry<5>(),
};

// Parameter delivery is detached first, so that no late button press works on a looper being torn
// down. The loader is then stopped while the slots still exist, because its chunk callback holds
// this and a slot reference.
AdvancedLooper::~AdvancedLooper()
{
    detach();
    fileLoader.stop();
}

void AdvancedLooper::prepare (double newSampleRate, double maxSeconds, int maximumBlockSize)
{
    // The limit is in whole samples, rounded down: 48000 Hz for 60 seconds gives 2880000.
    const int newMax = (int) (newSampleRate * maxSeconds);
    const juce::ScopedLock sl (lock);
    // Sized before the early return below, so a larger block size takes effect even when the rate
    // and length are unchanged and the loops are kept.
    if (sendBuffer.getNumChannels() != 2 || sendBuffer.getNumSamples() < maximumBlockSize)
        sendBuffer.setSize (2, std::max (maximumBlockSize, 0));
    sendBufferReady = false;
    if (prepared && newSampleRate == sampleRate.load() && newMax == maxLoopLength.load())
        return;

    // The loader writes into a slot's storage, so it has to stop before the storages are prepared
    // anew.
    fileLoader.stop();
    sampleRate = newSampleRate;
    maxLoopLength = newMax;
    for (auto& slot : slots)
    {
        slot.tail.remaining = 0;
        slot.continuation.cancel();
        slot.storage.prepare (2, newMax, newSampleRate);
        slot.recordedLength = 0;
        slot.recordPosition = 0;
        slot.loadedSamples = 0;
        slot.playPosition = 0.0;
        slot.state = Looper::idle;
        // Index 2 is the middle of the range 0 to 4 that the half and double speed buttons step
        // through.
        slot.playbackSpeedIndex = 2;
        slot.loopStart = 0.0f;
        slot.loopEnd = 1.0f;
        slot.sendToInput = false;
        slot.waveformDirty = true;
    }
    prepared = true;
}

void AdvancedLooper::attach (juce::AudioProcessorValueTreeState* tree)
{
    if (binding.attach (tree, {}))
        bindParameters();
}

void AdvancedLooper::bindParameters()
{
    binding.bind<AdvancedLooper> (*this, parameterTable);
}

void AdvancedLooper::detach()
{
    binding.detach();
}

void AdvancedLooper::parameterChanged (const juce::String& parameterID, float newValue)
{
    binding.deliverChange<AdvancedLooper> (*this, parameterTable, parameterID, newValue);
}

// The audio side acts only on a slot of 0 or more together with a state above 0, so this pair
// means that nothing waits.
void AdvancedLooper::clearPending() noexcept
{
    pendingState = 0;
    pendingSlot = -1;
}

// Slot 1 never waits for itself, and the others wait only while it is playing, since otherwise no
// wrap would come to release them.
bool AdvancedLooper::waitsForSlotOne (int index) const noexcept
{
    return tiedBuffers.load() && index > 0 && slots[0].holdsLoop() && slots[0].isPlaying();
}

// With slot 1 holding 96000 samples in tie mode, slots 2 to 6 may record at most 96000. Slot 1
// needs only to hold a loop here, not to play it, and is itself limited only by maxLoopLength.
int AdvancedLooper::recordingLimit (int index) const noexcept
{
    const bool tied = tiedBuffers.load() && index > 0 && slots[0].holdsLoop();
    return tied ? slots[0].recordedLength.load() : maxLoopLength.load();
}

void AdvancedLooper::pressTransport (LooperState target)
{
    const int a = activeSlot.load();
    auto& slot = slots[(size_t) a];
    // A second press of the button for the current state stops the slot at once, without waiting
    // for slot 1, and drops any parked action.
    if (slot.state.load() == target)
    {
        setSlotState (a, Looper::idle);
        clearPending();
        return;
    }
    // The buffer is made large enough at the press, so a parked recording that starts later in an
    // audio block finds it ready. Play and reverse presses on an empty slot are ignored.
    if (target == Looper::recording)
        prepareSlotForRecording (a);
    else if (! slot.holdsLoop())
        return;

    if (waitsForSlotOne (a))
    {
        // The slot is stored before the state, and followFirstSlotsWrap reads them the other way
        // round. Starting from a cleared pair, it therefore cannot see the new state with the slot
        // still at -1.
        pendingSlot = a;
        pendingState = target;
    }
    else
    {
        setSlotState (a, target);
    }
}

void AdvancedLooper::handleTransportParameter (size_t which, float newValue, ValueSource source)
{
    // A button already held while binding is only seen, not pressed; its next rising edge is.
    const float previous = lastButtonValues[which].exchange (newValue);
    if (source == ValueSource::binding || ! loop::isPress (previous, newValue))
        return;

    const int a = activeSlot.load();
    auto& speed = slots[(size_t) a].playbackSpeedIndex;
    // With loops in the first two slots only, highest is 2: next goes from index 2 round to 0, and
    // previous goes from 0 round to 2.
    const int highest = getHighestSelectableSlot();
    switch (which)
    {
        case 0:
            pressTransport (Looper::recording);
            break;
        case 1:
            pressTransport (Looper::playing);
            break;
        case 2:
            pressTransport (Looper::playingReversed);
            break;
        case 3:
            speed = std::max (0, speed.load() - 1);
            break;
        case 4:
            speed = std::min (4, speed.load() + 1);
            break;
        case 5:
            selectSlot (a + 1 > highest ? 0 : a + 1);
            break;
        default:
            selectSlot (a - 1 < 0 ? highest : a - 1);
            break;
    }
}

void AdvancedLooper::prepareSlotForRecording (int index)
{
    if (! isValid (index))
        return;
    // setSlotState calls this with the lock already held, which works because
    // juce::CriticalSection can be entered again by the same thread.
    const juce::ScopedLock sl (lock);
    auto& slot = slots[(size_t) index];
    const int target = recordingLimit (index);
    // The buffer only ever grows here. One that is already long enough keeps its contents, and
    // recordingLimit still caps the take.
    if (slot.slotBuffer.getNumChannels() < 2 || slot.slotBuffer.getNumSamples() < target)
    {
        if (loadingSlot.load() == index)
            fileLoader.stop();
        // The lengths drop to 0 before the memory is reshaped, so code that checks them without
        // the lock already finds the slot empty.
        slot.tail.remaining = 0;
        slot.recordedLength = 0;
        slot.loadedSamples = 0;
        slot.storage.reshape (2, target);
    }
}

// Makes the change of state and whatever must go with it, under the lock: a fade when playback
// ends, a fresh take when recording starts, and the take's continuation when recording ends.
// Setting the state a slot already has does nothing, so it neither restarts playback nor wipes a
// running take.
void AdvancedLooper::setSlotState (int index, LooperState newState)
{
    if (! isValid (index))
        return;
    const juce::ScopedLock sl (lock);
    auto& slot = slots[(size_t) index];
    const LooperState old = slot.state.load();
    if (old == newState)
        return;
    slot.state = newState;

    const bool wasPlaying = old == Looper::playing || old == Looper::playingReversed;
    const bool nowPlaying = newState == Looper::playing || newState == Looper::playingReversed;
    // Cut to a whole sample: a length of 1001 with loopStart 0.25 gives 250.25, so playback starts
    // at 250.
    auto regionStart = [&slot]
    { return (double) (int) ((float) slot.recordedLength.load() * slot.loopStart.load()); };
    // Switching direction restarts at the region's start and returns early, so no stop fade is
    // begun.
    if (wasPlaying && nowPlaying)
    {
        slot.playPosition = regionStart();
        slot.playAfterWrap = false;
        return;
    }
    // The tail takes over the old position and direction. processPart plays it even for a slot
    // that is no longer playing.
    if (wasPlaying && slot.holdsLoop())
        slot.tail.begin (slot.playPosition.load(), old == Looper::playingReversed);

    if (newState == Looper::recording)
    {
        // A load still running into this slot would go on writing over the new take and raising
        // its loadedSamples.
        if (loadingSlot.load() == index)
            fileLoader.stop();
        prepareSlotForRecording (index);
        slot.storage.noteRecordHead (0);
        slot.continuation.cancel();
        recordingOutOfMemory = false;
        slot.recordedLength = 0;
        slot.recordPosition = 0;
        slot.loadedSamples = 0;
        slot.loopStart = 0.0f;
        slot.loopEnd = 1.0f;
        slot.waveformDirty = true;
    }
    if (nowPlaying)
    {
        slot.playPosition = regionStart();
        slot.playAfterWrap = false;
    }
    // The continuation gets the room left behind the take: with 480000 samples in the buffer,
    // 200000 committed and 150000 recorded, that is 50000. It begins before hold is called,
    // because hold counts its wanted samples on top of the take.
    if (old == Looper::recording)
    {
        // Only into pages the record lead already holds: a take cut short by memory asks for none.
        slot.continuation.begin (std::min (slot.slotBuffer.getNumSamples(), slot.storage.committedSamples()) - slot.recordedLength.load());
        slot.storage.hold (slot.recordedLength.load() + slot.continuation.wanted);
        slot.loadedSamples = slot.recordedLength.load();
        slot.waveformDirty = true;
    }
}

// A null right pointer stands for mono in process and the steps below it.
void AdvancedLooper::processMono (float* samples, int numSamples) noexcept
{
    process (samples, nullptr, numSamples);
}

void AdvancedLooper::processStereo (float* left, float* right, int numSamples) noexcept
{
    process (left, right, numSamples);
}

// Returns 0 when the slot was not recording, otherwise the samples written. With the head at
// 95900, a limit of 96000 and 512 samples coming in, it writes 100 and returns 100, and a tied
// slot plays the other 412.
int AdvancedLooper::recordBlock (int a, const float* left, const float* right, int numSamples) noexcept
{
    // Taken from the input before any playback is added to it.
    for (auto& slot : slots)
        if (slot.state.load() != Looper::recording)
            slot.continuation.record (slot.slotBuffer, slot.storage.committedSamples(), slot.recordedLength.load(), left, right, numSamples);

    auto& slot = slots[(size_t) a];
    if (slot.state.load() != Looper::recording)
        return 0;

    // Every write is bounded by the buffer's real size as well as by the (tie) limit.
    const int limit = std::min (recordingLimit (a), slot.slotBuffer.getNumSamples());
    const int committed = slot.storage.committedSamples();
    int pos = slot.recordPosition.load();
    const int n = loop::writeTake (slot.slotBuffer, pos, std::min (limit, committed), left, right, numSamples);
    if (n > 0)
    {
        pos += n;
        slot.recordPosition = pos;
        slot.recordedLength = pos;
        // The release store follows the sample writes and pairs with the acquire load in source(),
        // so a reader that sees the new count also sees the audio below it.
        slot.loadedSamples.store (pos, std::memory_order_release);
        slot.storage.noteRecordHead (pos);
    }
    if (n < numSamples)
    {
        // The committer keeps a lead far ahead; reaching its end means the system refused more.
        if (committed < limit && pos >= committed)
            recordingOutOfMemory = true;
        // This change of state begins the continuation, so it must come before the line that feeds
        // it the rest of the input. The loop at the top skipped this slot because it was still
        // recording, so no sample goes in twice.
        setSlotState (a, tiedBuffers.load() && a > 0 ? Looper::playing : Looper::idle);
        slot.continuation.record (slot.slotBuffer, committed, pos, left + n, right != nullptr ? right + n : nullptr, numSamples - n);
    }
    return n;
}

void AdvancedLooper::process (float* left, float* right, int numSamples) noexcept
{
    // A file load holds the lock through its disk read; this block then passes the input dry,
    // with no slot playing or sending, rather than stalling the callback.
    const juce::ScopedTryLock sl (lock);
    const bool metering = meteringEnabled.load (std::memory_order_relaxed);
    if (metering)
    {
        SignalGuards::storePeak (inputPeak, left, right, numSamples);
        // Cleared once per block, because a split block plays in two parts and processPart keeps
        // the larger peak of the two.
        for (auto& peak : slotPeaks)
            peak.store (0.0f, std::memory_order_relaxed);
    }
    if (! sl.isLocked())
    {
        // Without this, the previous block's sends would still be marked as ready.
        sendBufferReady = false;
        if (metering)
            SignalGuards::storePeak (outputPeak, left, right, numSamples);
        return;
    }

    bool anySends = false;
    for (const auto& slot : slots)
        anySends = anySends || slot.sendToInput.load();
    if (anySends && (sendBuffer.getNumChannels() < 2 || sendBuffer.getNumSamples() < numSamples))
        sendBuffer.setSize (2, numSamples, false, false, true); // only when the host exceeds its block size
    if (anySends)
        sendBuffer.clear();
    sendBufferReady = false;

    // Tie mode acts at slot 1's wrap to the sample: the block is split there, so a waiting action
    // starts, and tied slots restart, exactly where slot 1's next pass begins.
    const auto& first = slots[0];
    // If slot 1 wraps 200 samples into a block of 512, the parts are 200 and 312 samples long. A
    // split equal to numSamples means one part covers the block.
    const int split = tiedBuffers.load() && first.isPlaying()
                          ? loop::samplesBeforeWrap (first.source(), first.loopStart.load(), first.loopEnd.load(), first.playPosition.load(), loop::speedFactor (first.playbackSpeedIndex.load()), numSamples)
                          : numSamples;
    processPart (left, right, 0, split, metering);
    if (split < numSamples)
        processPart (left + split, right != nullptr ? right + split : nullptr, split, numSamples - split, metering);

    sendBufferReady = anySends;
    if (metering)
        SignalGuards::storePeak (outputPeak, left, right, numSamples);
}

// left and right already point at the part's first sample, so offset is used only for the send
// buffer, which is addressed from the start of the block.
void AdvancedLooper::processPart (float* left, float* right, int offset, int numSamples, bool metering) noexcept
{
    // Read once, so the slot recorded here and the one compared with playsFrom below are the same
    // even if the selection changes in between.
    const int recordingSlot = activeSlot.load();
    // Recording comes first because playback goes into the same buffers the input arrives in.
    const int playsFrom = recordBlock (recordingSlot, left, right, numSamples);

    bool firstWrapped = false;
    const float mainGain = mainGainLinear.load();
    for (int index = 0; index < numSlots; ++index)
    {
        auto& slot = slots[(size_t) index];
        const float gain = slot.gainLinear.load() * mainGain;
        const double speed = loop::speedFactor (slot.playbackSpeedIndex.load());
        slot.tail.play (slot.source(), slot.loopStart.load(), slot.loopEnd.load(), speed, gain, left, right, numSamples);
        if (! slot.isPlaying())
            continue;

        // A tied take that filled up in this part plays from where it ended.
        const int from = index == recordingSlot ? playsFrom : 0;
        const bool sends = slot.sendToInput.load();
        float* outL = (sends ? sendBuffer.getWritePointer (0, offset) : left) + from;
        float* outR = right == nullptr ? nullptr : (sends ? sendBuffer.getWritePointer (1, offset) : right) + from;
        loop::PlayHead head { slot.playPosition.load(), slot.playAfterWrap };
        const auto result = loop::playRegion (slot.source(), slot.loopStart.load(), slot.loopEnd.load(), slot.state.load() == Looper::playingReversed, speed, gain, head, outL, outR, numSamples - from);
        slot.playPosition = head.position;
        slot.playAfterWrap = head.afterWrap;
        if (metering && result.played)
            slotPeaks[(size_t) index].store (std::max (result.peak, slotPeaks[(size_t) index].load (std::memory_order_relaxed)), std::memory_order_relaxed);
        firstWrapped = firstWrapped || (index == 0 && result.wrapped);
    }

    // Done after the loop, so all slots have finished this part before any position is moved.
    if (firstWrapped && tiedBuffers.load())
        followFirstSlotsWrap();
}

void AdvancedLooper::followFirstSlotsWrap() noexcept
{
    const int pending = pendingState.load(), target = pendingSlot.load();
    // The parked action runs before the restart loop. A slot it starts playing already stands at
    // its region's start, so the loop leaves it alone.
    if (target >= 0 && pending > 0)
        setSlotState (target, pending);
    clearPending();
    // A slot that wrapped with slot 1 is left alone, so its seam plays as it should.
    for (int other = 1; other < numSlots; ++other)
    {
        auto& s = slots[(size_t) other];
        const auto start = (double) (int) ((float) s.recordedLength.load() * s.loopStart.load());
        if (s.isPlaying() && s.playPosition.load() != start)
        {
            s.playPosition = start;
            s.playAfterWrap = false;
        }
    }
}

void AdvancedLooper::selectSlot (int index) noexcept
{
    if (isValid (index) && index <= getHighestSelectableSlot())
        activeSlot = index;
}

// Slots are filled in order, so the first empty one is the highest on offer: with loops at 0, 1
// and 3 the result is 2. The last slot needs no check, as it is the answer whenever those before
// it are full.
int AdvancedLooper::getHighestSelectableSlot() const noexcept
{
    for (int i = 0; i < numSlots - 1; ++i)
        if (! slots[(size_t) i].holdsLoop())
            return i;
    return numSlots - 1;
}

void AdvancedLooper::setSlotGainDb (int index, float dB) noexcept
{
    if (! isValid (index))
        return;
    slots[(size_t) index].gainDb = dB;
    slots[(size_t) index].gainLinear = loop::dbToGain (dB);
}

bool AdvancedLooper::getSendToInput (int index) const noexcept
{
    return isValid (index) && slots[(size_t) index].sendToInput.load();
}

void AdvancedLooper::setSendToInput (int index, bool on) noexcept
{
    if (isValid (index))
        slots[(size_t) index].sendToInput = on;
}

float AdvancedLooper::getSlotPositionProportion (int index) const noexcept
{
    if (! isValid (index))
        return 0.0f;
    const auto& slot = slots[(size_t) index];
    const int length = slot.recordedLength.load();
    if (length == 0)
        return 0.0f;
    // A running take is measured against the maximum length, as its final length is unknown: 30
    // seconds of a possible 60 gives 0.5.
    if (slot.state.load() == Looper::recording)
        return maxLoopLength.load() > 0 ? (float) slot.recordPosition.load() / (float) maxLoopLength.load() : 0.0f;
    const auto region = loop::regionOf (length, slot.loopStart.load(), slot.loopEnd.load());
    if (region.length() <= 0)
        return 0.0f;
    const double offset = slot.playPosition.load() - region.start;
    // A position before the region counts back from its end: with a region 1000 long starting at
    // 500, position 400 gives an offset of -100 and a result of 0.9.
    return (float) ((offset < 0.0 ? region.length() + offset : offset) / region.length());
}

double AdvancedLooper::getPositionSeconds() const noexcept
{
    const auto& slot = slots[(size_t) activeSlot.load()];
    const double position = slot.state.load() == Looper::recording ? (double) slot.recordPosition.load() : slot.playPosition.load();
    return position / sampleRate.load();
}

double AdvancedLooper::getSlotLengthSeconds (int index) const noexcept
{
    return isValid (index) ? slots[(size_t) index].recordedLength.load() / sampleRate.load() : 0.0;
}

float AdvancedLooper::getSlotLoadProgress (int index) const noexcept
{
    // An empty slot reports 1, so it does not look like a load in progress.
    if (! isValid (index) || ! slots[(size_t) index].holdsLoop())
        return 1.0f;
    return (float) slots[(size_t) index].loadedSamples.load() / (float) slots[(size_t) index].recordedLength.load();
}

bool AdvancedLooper::isAnySlotActive() const noexcept
{
    return std::any_of (slots.begin(), slots.end(), [] (const auto& s)
                        { return s.state.load() != Looper::idle; });
}

LooperState AdvancedLooper::getCombinedState() const noexcept
{
    // The order of the list is the priority: one recording slot outranks any number of playing
    // ones.
    for (LooperState candidate : { Looper::recording, Looper::playing, Looper::playingReversed })
        if (std::any_of (slots.begin(), slots.end(), [candidate] (const auto& s)
                         { return s.state.load() == candidate; }))
            return candidate;
    return Looper::idle;
}

bool AdvancedLooper::copySlot (int index, juce::AudioBuffer<float>& copy)
{
    // A slot still loading would be saved cut short, one whose file shrank while it loaded with
    // silence in place of the rest.
    if (! isValid (index) || ! slots[(size_t) index].holdsLoop() || (loadingSlot.load() == index && (fileLoader.isLoading() || fileLoader.fellShort())))
        return false;
    return loop::copyLoop (slots[(size_t) index].slotBuffer, lock, slots[(size_t) index].recordedLength.load(), copy);
}

bool AdvancedLooper::saveSlot (int index, const juce::File& file)
{
    juce::AudioBuffer<float> copy;
    return copySlot (index, copy) && zu::writeWavRecording (file, copy, sampleRate.load());
}

bool AdvancedLooper::saveAllSlots (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;
    bool anyWritten = false;
    // saveSlot stands before the ||, so a slot is still saved after an earlier one succeeded. File
    // names count from 1, so index 0 becomes slot_1.wav.
    for (int i = 0; i < numSlots; ++i)
        if (slots[(size_t) i].holdsLoop())
            anyWritten = saveSlot (i, folder.getChildFile ("slot_" + juce::String (i + 1) + ".wav")) || anyWritten;
    return anyWritten;
}

// Sums the stored loops from their first sample with slot and main gains, leaving out speed,
// direction and loop region. Shorter loops are not repeated, so they end in silence. The lock is
// held through the file write, and audio blocks pass the input dry meanwhile.
bool AdvancedLooper::saveMixdown (const juce::File& file)
{
    const juce::ScopedLock sl (lock);
    int length = 0, channels = 2;
    for (const auto& slot : slots)
        if (slot.holdsLoop())
        {
            length = std::max (length, std::min (slot.recordedLength.load(), slot.slotBuffer.getNumSamples()));
            channels = std::max (channels, slot.slotBuffer.getNumChannels());
        }
    if (length == 0)
        return false;

    juce::AudioBuffer<float> mix (channels, length);
    mix.clear();
    for (const auto& slot : slots)
    {
        const int n = std::min (slot.recordedLength.load(), slot.slotBuffer.getNumSamples());
        const int slotChannels = slot.slotBuffer.getNumChannels();
        if (n <= 0 || slotChannels < 1)
            continue;
        // A mono slot is spread to both sides instead of reaching only the left.
        const int spread = slotChannels == 1 ? 2 : slotChannels;
        for (int ch = 0; ch < spread; ++ch)
            mix.addFrom (ch, 0, slot.slotBuffer, std::min (ch, slotChannels - 1), 0, n, slot.gainLinear.load());
    }
    mix.applyGain (mainGainLinear.load());
    return zu::writeWavRecording (file, mix, sampleRate.load());
}

bool AdvancedLooper::loadFileIntoSlot (int index, const juce::File& file)
{
    if (! isValid (index) || ! file.existsAsFile())
        return false;
    auto& slot = slots[(size_t) index];
    // Nothing may read a buffer the loader resizes, and a waiting action for this slot goes. The
    // lock stays held through the load: blocks and waveform scans read the buffer's size under it.
    const juce::ScopedLock sl (lock);
    // The state is set directly, not through setSlotState, so no stop fade or continuation begins
    // on a buffer that is about to be refilled.
    slot.state = Looper::idle;
    slot.tail.remaining = 0;
    // The lengths are taken out and zeroed in one step, so the slot reads as empty during the
    // load, and are put back if the load fails.
    const int keptLength = slot.recordedLength.exchange (0);
    const int keptLoaded = slot.loadedSamples.exchange (0);
    // All slots share one loader, so this also ends a load still running into another slot. It
    // comes before the callback is replaced below.
    fileLoader.stop();
    if (pendingSlot.load() == index)
        clearPending();
    loadingSlot = index;

    fileLoader.onChunkLoaded = [this, &slot]
    {
        slot.loadedSamples.store (fileLoader.loadedSamples.load (std::memory_order_acquire), std::memory_order_release);
        slot.waveformDirty = true;
    };
    if (! fileLoader.load (file, slot.storage, maxLoopLength.load(), initialLoadSamples, AudioFileLoader::maxPlayableChannels))
    {
        // An unreadable file leaves the slot's loop as it was.
        slot.recordedLength = keptLength;
        slot.loadedSamples = keptLoaded;
        return false;
    }

    // No block runs while the lock is held, so the take's continuation goes only with a good load.
    slot.continuation.cancel();
    // The length is the whole file's at once, while loadedSamples covers only what has arrived.
    // The chunk callback raises it from there, and getSlotLoadProgress reports the ratio.
    slot.recordedLength = fileLoader.totalSamples.load();
    slot.recordPosition = fileLoader.totalSamples.load();
    slot.loadedSamples = fileLoader.loadedSamples.load (std::memory_order_acquire);
    slot.playPosition = 0.0;
    slot.playAfterWrap = false;
    slot.loopStart = 0.0f;
    slot.loopEnd = 1.0f;
    slot.playbackSpeedIndex = 2;
    slot.waveformDirty = true;
    return true;
}

void AdvancedLooper::clearSlot (int index)
{
    if (! isValid (index))
        return;
    const juce::ScopedLock sl (lock);
    // Stopped before the counts are zeroed, or a late chunk could raise loadedSamples again on the
    // emptied slot.
    if (loadingSlot.load() == index)
        fileLoader.stop();
    if (pendingSlot.load() == index)
        clearPending();
    auto& slot = slots[(size_t) index];
    slot.state = Looper::idle;
    slot.continuation.cancel();
    slot.recordedLength = 0;
    slot.loadedSamples = 0;
    slot.recordPosition = 0;
    slot.playPosition = 0.0;
    slot.loopStart = 0.0f;
    slot.loopEnd = 1.0f;
    slot.playbackSpeedIndex = 2;
    // Sending is switched off with the loop, but the slot's gain stays, since it follows its
    // parameter.
    slot.sendToInput = false;
    slot.waveformDirty = true;
    slot.storage.hold (0); // the committer gives the take's pages back
}

void AdvancedLooper::computeSlotWaveform (int index, int numColumns)
{
    if (! isValid (index))
        return;
    auto& slot = slots[(size_t) index];
    // The lock is handed on rather than taken here. The column arrays, dirty flag and scan state
    // belong to the slot, so they last from one call to the next.
    loop::computeWaveform (slot.slotBuffer, lock, slot.recordedLength.load(), slot.loadedSamples, numColumns, slot.waveformMin, slot.waveformMax, slot.waveformColumns, slot.waveformDirty, slot.waveformScan, fileLoader.loadSerial.load());
}
} // namespace zu::dsp
