#include "dsp/loopers/AudioFileLoader.h"
#include "dsp/WorkerStep.h"
#include "dsp/loopers/LoopPlayback.h"

#include <limits>

namespace zu
{
namespace
{
    constexpr int chunkSamples = 22050;
    // A chunk is read in slices this long, with a look for a stop request after each, so that a
    // slow decoder or disk on a starved core still lets a stop through within a few milliseconds.
    constexpr int sliceSamples = 2048;

    // A heap buffer: zeroed allocation commits pages only when the file data reaches them.
    class HeapDestination : public AudioFileLoader::Destination
    {
    public:
        explicit HeapDestination (juce::AudioBuffer<float>& b)
            : buffer (b) {}

        bool shape (int channels, int length) override
        {
            // A failed resize leaves an empty buffer behind, not released storage.
            return (buffer.getNumChannels() == channels && buffer.getNumSamples() == length) || dsp::loop::allocateLoop (buffer, channels, length);
        }

        juce::AudioBuffer<float>& audio() noexcept override { return buffer; }

    private:
        juce::AudioBuffer<float>& buffer;
    };

    class ReservedDestination : public AudioFileLoader::Destination
    {
    public:
        explicit ReservedDestination (dsp::loop::LoopStorage& s)
            : storage (s) {}

        bool shape (int channels, int length) override
        {
            // What lies past the file is given back; the file's own pages come as it loads.
            storage.hold (length);
            return storage.shape (channels, length);
        }

        bool readyUpTo (int samples) override { return storage.commitUpTo (samples); }
        juce::AudioBuffer<float>& audio() noexcept override { return storage.audio(); }

    private:
        dsp::loop::LoopStorage& storage;
    };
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
    return loadInto (file, std::make_unique<HeapDestination> (destination), maxSamples, initialSamples, channelLimit);
}

bool AudioFileLoader::load (const juce::File& file, dsp::loop::LoopStorage& destination, int maxSamples, int initialSamples, int channelLimit)
{
    return loadInto (file, std::make_unique<ReservedDestination> (destination), maxSamples, initialSamples, channelLimit);
}

bool AudioFileLoader::loadInto (const juce::File& file, std::unique_ptr<Destination> destination, int maxSamples, int initialSamples, int channelLimit)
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
    if (total < 0 || ! destination->shape (channels, total))
        return false;

    int first = std::min (std::max (initialSamples, 0), total);
    const bool ready = destination->readyUpTo (first);
    if (! ready)
        first = 0;
    if (first > 0)
        reader->read (&destination->audio(), 0, first, 0, true, true);

    incomplete = source.sourceFellShort() || ! ready;
    totalSamples.store (total);
    loadedSamples.store (first, std::memory_order_release);

    target = std::move (destination);
    if (ready && first < total)
    {
        loaderThread = std::make_unique<LoaderThread> (*this, *target, std::move (source));
        // Not background: on Linux that is SCHED_IDLE, which a busy machine starves for seconds,
        // and a stop (a new load, the owner going) waits for this thread to see its request.
        loaderThread->startThread (juce::Thread::Priority::low);
    }
    return true;
}

void AudioFileLoader::stop()
{
    ++loadSerial;
    // Waited for, never cancelled: the thread writes into the owner's buffer and calls its
    // callback, and a thread cancelled inside the decoder would leave its locks and heap behind.
    if (loaderThread != nullptr)
        loaderThread->stopThread (-1);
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

AudioFileLoader::LoaderThread::LoaderThread (AudioFileLoader& owner, Destination& into, ScreenedAudioFile file)
    : juce::Thread ("AudioFileLoader"), loader (owner), destination (into), source (std::move (file))
{
}

void AudioFileLoader::LoaderThread::run()
{
    auto* reader = source.getReader();
    auto& audio = destination.audio();
    const int total = std::min (loader.totalSamples.load(), audio.getNumSamples());
    int pos = loader.loadedSamples.load();
    while (pos < total)
    {
        if (threadShouldExit())
            return;
        const int n = std::min (total - pos, chunkSamples);
        if (! destination.readyUpTo (pos + n))
        {
            loader.incomplete = true; // out of memory: what is in stays playable
            return;
        }
        for (int read = 0; read < n; read += sliceSamples)
        {
            reader->read (&audio, pos + read, std::min (n - read, sliceSamples), pos + read, true, true);
            dsp::WorkerStep::reached ("AudioFileLoader");
            if (threadShouldExit())
                return; // the part of the chunk read so far stays uncounted
        }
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
