#include "dsp/loopers/LoopStorage.h"
#include "dsp/WorkerStep.h"

#include <limits>

namespace zu::dsp::loop
{
namespace
{
    constexpr size_t loopBytesOf (int samples) noexcept { return (size_t) std::max (samples, 0) * sizeof (float); }
} // namespace

LoopStorage::LoopStorage()
{
    committer->add (*this);
}

LoopStorage::~LoopStorage()
{
    // A pass over this storage may be touching pages: it gives up at its next step, and remove
    // waits for it to end before the memory goes.
    retiring = true;
    committer->remove (*this);
    releaseAll();
}

void LoopStorage::releaseAll() noexcept
{
    view = juce::AudioBuffer<float>();
    viewedChannels = 0;
    reservedChannels = 0;
    capacitySamples = 0;
    for (auto& memory : channelMemory)
        memory.release();
}

bool LoopStorage::reserve (int channels, int samples)
{
    releaseAll();
    if (channels < 1 || channels > maxChannels || samples <= 0)
        return samples == 0 && channels >= 0 && channels <= maxChannels;
    for (int ch = 0; ch < channels; ++ch)
        if (! channelMemory[(size_t) ch].reserve (loopBytesOf (samples)))
        {
            releaseAll();
            return false;
        }
    reservedChannels = channels;
    capacitySamples = samples;
    return true;
}

bool LoopStorage::prepare (int channels, int capacity, double sampleRate)
{
    std::lock_guard<std::mutex> guard (memoryLock);
    if (capacity != capacitySamples.load() || channels != reservedChannels.load())
        if (! reserve (channels, capacity))
            return false;
    recordLead = (int) std::min (sampleRate * recordLeadSeconds, (double) std::numeric_limits<int>::max() / 2);
    idleLead = std::min ({ capacity, recordLead.load(), (int) (idleLeadBytes / sizeof (float)) });
    wanted = 0;
    failed = false;
    reshape (channels, capacity);
    return commitChannels (channels, idleLead.load(), false);
}

bool LoopStorage::shape (int channels, int length)
{
    std::lock_guard<std::mutex> guard (memoryLock);
    if (channels > reservedChannels.load() || length > capacitySamples.load())
    {
        if (! reserve (std::max (channels, reservedChannels.load()), std::max (length, capacitySamples.load())))
            return false;
        idleLead = 0;
        recordLead = 0;
    }
    return reshape (channels, length);
}

bool LoopStorage::reshape (int channels, int length) noexcept
{
    if (channels < 0 || channels > reservedChannels.load() || length < 0 || length > capacitySamples.load())
        return false;
    float* pointers[maxChannels] {};
    if (channels == 0 || length == 0)
    {
        view.setDataToReferTo (pointers, 0, 0);
        viewedChannels = 0;
        return true;
    }
    for (int ch = 0; ch < channels; ++ch)
        pointers[ch] = static_cast<float*> (channelMemory[(size_t) ch].data());
    view.setDataToReferTo (pointers, channels, length);
    viewedChannels = channels;
    return true;
}

int LoopStorage::committedSamples() const noexcept
{
    const int channels = viewedChannels.load();
    if (channels == 0)
        return 0;
    size_t bytes = channelMemory[0].committedBytes();
    for (int ch = 1; ch < channels; ++ch)
        bytes = std::min (bytes, channelMemory[(size_t) ch].committedBytes());
    return (int) std::min (bytes / sizeof (float), (size_t) capacitySamples.load());
}

void LoopStorage::noteRecordHead (int end) noexcept
{
    const auto ahead = (juce::int64) end + recordLead.load();
    wanted.store ((int) std::min (ahead, (juce::int64) capacitySamples.load()));
}

// The channels grow side by side, a step at a time, so a system short of memory leaves them
// all as long as it allows rather than one long and the others not at all.
bool LoopStorage::commitChannels (int channels, int samples, bool touch)
{
    channels = std::min (channels, reservedChannels.load());
    const size_t target = loopBytesOf (std::min (samples, capacitySamples.load()));
    constexpr size_t step = 4 * ReservedMemory::chunkBytes;
    size_t level = target;
    for (int ch = 0; ch < channels; ++ch)
        level = std::min (level, channelMemory[(size_t) ch].committedBytes());
    bool ok = true;
    while (ok && level < target)
    {
        if (touch) // only the committer's passes touch
        {
            dsp::WorkerStep::reached ("Loop memory");
            if (retiring.load())
                break;
        }
        level = std::min (level + step, target);
        for (int ch = 0; ch < channels && ok; ++ch)
            ok = channelMemory[(size_t) ch].commitUpTo (level, touch);
    }
    failed = ! ok;
    return ok;
}

bool LoopStorage::commitUpTo (int samples)
{
    std::lock_guard<std::mutex> guard (memoryLock);
    return commitChannels (viewedChannels.load(), samples, false);
}

void LoopStorage::service()
{
    std::lock_guard<std::mutex> guard (memoryLock);
    const int capacity = capacitySamples.load();
    if (capacity == 0)
        return;
    const int target = std::min (std::max (wanted.load(), idleLead.load()), capacity);
    const int viewed = viewedChannels.load();
    // A channel out of view (a mono file) keeps only the idle lead for the next recording.
    for (int ch = 0; ch < reservedChannels.load(); ++ch)
        channelMemory[(size_t) ch].decommitFrom (loopBytesOf (ch < viewed ? target : idleLead.load()));
    // Touched here, ahead of a record head that has not reached them, so its writes do not fault.
    commitChannels (viewed, target, true);
}

LoopCommitter::LoopCommitter()
    : juce::Thread ("Loop memory")
{
    startThread (juce::Thread::Priority::normal);
}

LoopCommitter::~LoopCommitter()
{
    // The last storage is gone by now (each waits in remove for a pass over it to end), so the
    // thread is between passes; it is still waited for, never cancelled.
    signalThreadShouldExit();
    notify();
    stopThread (-1);
}

void LoopCommitter::add (LoopStorage& storage)
{
    std::lock_guard<std::mutex> guard (listLock);
    storages.addIfNotAlreadyThere (&storage);
}

void LoopCommitter::remove (LoopStorage& storage)
{
    std::lock_guard<std::mutex> guard (listLock);
    storages.removeAllInstancesOf (&storage);
}

void LoopCommitter::run()
{
    while (! threadShouldExit())
    {
        // The list lock is taken for one storage at a time, so that a storage going away waits
        // for the pass over one storage at most. One removed meanwhile may shift the next one to
        // the following pass.
        for (int i = 0; ! threadShouldExit(); ++i)
        {
            std::lock_guard<std::mutex> guard (listLock);
            if (i >= storages.size())
                break;
            storages.getUnchecked (i)->service();
        }
        wait (intervalMs);
    }
}
} // namespace zu::dsp::loop
