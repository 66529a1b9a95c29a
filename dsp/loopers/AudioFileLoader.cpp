#include "dsp/loopers/AudioFileLoader.h"

#include <limits>

namespace zu
{
namespace
{
    constexpr int chunkSamples = 22050;
    constexpr int stopTimeoutMs = 2000;
} // namespace

// A corrupt header can claim any length: clamp in 64 bits before narrowing to the 32-bit counts.
int AudioFileLoader::usableLength (juce::int64 length, int maxSamples) noexcept
{
    if (length < 0)
        return -1;
    if (maxSamples > 0)
        length = std::min (length, (juce::int64) maxSamples);
    return length > std::numeric_limits<int>::max() ? -1 : (int) length;
}

AudioFileLoader::~AudioFileLoader()
{
    stop();
}

bool AudioFileLoader::load (const juce::File& file, juce::AudioBuffer<float>& destination, int maxSamples, int initialSamples, int channelLimit)
{
    if (! file.existsAsFile())
        return false;

    stop();
    ++loadSerial;

    auto source = ScreenedAudioFile::open (file, channelLimit);
    if (! source.isOpen())
        return false;
    auto* reader = source.getReader();

    const int total = usableLength (source.getLength(), maxSamples);
    const int channels = (int) reader->numChannels;
    if (total < 0)
        return false;

    if (destination.getNumChannels() != channels || destination.getNumSamples() != total)
    {
        try
        {
            // Zeroed allocation commits pages only when the file data reaches them.
            destination.setSize (channels, total, false, true, false);
        }
        catch (const std::bad_alloc&)
        {
            // A failed resize may leave the old storage released: leave an empty buffer behind.
            destination.setSize (0, 0);
            return false;
        }
    }

    const int first = std::min (std::max (initialSamples, 0), total);
    if (first > 0)
        reader->read (&destination, 0, first, 0, true, true);

    incomplete = source.sourceFellShort();
    totalSamples.store (total);
    loadedSamples.store (first, std::memory_order_release);

    if (first < total)
    {
        loaderThread = std::make_unique<LoaderThread> (*this, destination, std::move (source));
        loaderThread->startThread (juce::Thread::Priority::background);
    }
    return true;
}

void AudioFileLoader::stop()
{
    ++loadSerial;
    if (loaderThread != nullptr && loaderThread->isThreadRunning())
        loaderThread->stopThread (stopTimeoutMs);
    loaderThread.reset();
    incomplete = false;
}

float AudioFileLoader::getProgress() const noexcept
{
    const int total = totalSamples.load();
    return total > 0 ? (float) loadedSamples.load() / (float) total : 1.0f;
}

bool AudioFileLoader::isFullyLoaded() const noexcept
{
    return loadedSamples.load() >= totalSamples.load();
}

bool AudioFileLoader::isLoading() const noexcept
{
    return loaderThread != nullptr && loaderThread->isThreadRunning();
}

AudioFileLoader::LoaderThread::LoaderThread (AudioFileLoader& owner, juce::AudioBuffer<float>& buffer, ScreenedAudioFile file)
    : juce::Thread ("AudioFileLoader"), loader (owner), destination (&buffer), source (std::move (file))
{
}

void AudioFileLoader::LoaderThread::run()
{
    auto* reader = source.getReader();
    const int total = std::min (loader.totalSamples.load(), destination->getNumSamples());
    int pos = loader.loadedSamples.load();
    while (pos < total)
    {
        if (threadShouldExit())
            return;
        const int n = std::min (total - pos, chunkSamples);
        reader->read (destination, pos, n, pos, true, true);
        pos += n;
        if (source.sourceFellShort())
            loader.incomplete = true;
        loader.loadedSamples.store (pos, std::memory_order_release);
        if (loader.onChunkLoaded)
            loader.onChunkLoaded();
        juce::Thread::sleep (1);
    }
}
} // namespace zu
