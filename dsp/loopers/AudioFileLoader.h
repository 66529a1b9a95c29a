#pragma once

#include "dsp/loopers/AudioFileScreen.h"
#include "dsp/loopers/LoopStorage.h"

#include <atomic>
#include <functional>
#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>

namespace zu
{
// Fills an owner's buffer with an audio file: the first part at once on the calling thread, the
// rest in chunks on a background thread. Audio code reads only indices below loadedSamples.
class AudioFileLoader
{
public:
    AudioFileLoader() = default;
    ~AudioFileLoader();

    // Files with more channels than this, or longer than the 32-bit counts, are refused.
    static constexpr int maxChannels = ScreenedAudioFile::maxChannels;
    // The loopers and the test player play mono or stereo files only.
    static constexpr int maxPlayableChannels = 2;

    // The usable length of a file for the 32-bit counts, cut at maxSamples when that is above 0;
    // -1 for a length no file can have (negative or beyond the counts).
    static int usableLength (juce::int64 fileLength, int maxSamples) noexcept;

    // The file is screened first (ScreenedAudioFile): files with more than channelLimit channels
    // are refused, and the buffer is sized from what the file can really hold.
    bool load (const juce::File& file, juce::AudioBuffer<float>& destination, int maxSamples, int initialSamples, int channelLimit = maxChannels);
    // The same into reserved memory, committed chunk by chunk ahead of the samples read. A commit
    // the system refuses ends the load there, as a file that fell short would.
    bool load (const juce::File& file, dsp::loop::LoopStorage& destination, int maxSamples, int initialSamples, int channelLimit = maxChannels);
    void stop();

    // True when the file shrank while the last load read it: the rest is silence, not the file.
    // Cleared by stop(), which every new load or recording goes through.
    bool fellShort() const noexcept { return incomplete.load(); }

    float getProgress() const noexcept;
    bool isFullyLoaded() const noexcept;
    bool isLoading() const noexcept;

    // Runs on the loader thread after every chunk; install it only while no load runs.
    std::function<void()> onChunkLoaded;

    // Where a load writes: shaped once, then readied before each part is read into it.
    class Destination
    {
    public:
        virtual ~Destination() = default;
        virtual bool shape (int channels, int length) = 0;
        virtual bool readyUpTo (int) { return true; }
        virtual juce::AudioBuffer<float>& audio() noexcept = 0;
    };

    class LoaderThread : public juce::Thread
    {
    public:
        LoaderThread (AudioFileLoader& owner, Destination& destination, ScreenedAudioFile source);
        void run() override;

    private:
        AudioFileLoader& loader;
        Destination& destination;
        ScreenedAudioFile source; // the stream the first part came from, so a replaced file is not mixed in
    };

private:
    bool loadInto (const juce::File& file, std::unique_ptr<Destination> destination, int maxSamples, int initialSamples, int channelLimit);

    std::unique_ptr<Destination> target; // declared before the thread, which writes into it
    std::unique_ptr<LoaderThread> loaderThread;

public:
    std::atomic<int> loadedSamples { 0 };
    std::atomic<int> totalSamples { 0 };
    // Counts loads and stops, so a waveform scan can tell one load's growth from new content.
    std::atomic<juce::uint32> loadSerial { 0 };
    std::atomic<bool> incomplete { false };

    JUCE_DECLARE_NON_COPYABLE (AudioFileLoader)
};
} // namespace zu
