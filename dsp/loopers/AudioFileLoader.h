#pragma once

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
    static constexpr int maxChannels = 64;

    // The usable length of a file for the 32-bit counts, cut at maxSamples when that is above 0;
    // -1 for a length no file can have (negative or beyond the counts).
    static int usableLength (juce::int64 fileLength, int maxSamples) noexcept;

    bool load (const juce::File& file, juce::AudioBuffer<float>& destination, int maxSamples, int initialSamples);
    void stop();

    float getProgress() const noexcept;
    bool isFullyLoaded() const noexcept;
    bool isLoading() const noexcept;

    // Runs on the loader thread after every chunk; install it only while no load runs.
    std::function<void()> onChunkLoaded;

    class LoaderThread : public juce::Thread
    {
    public:
        LoaderThread (AudioFileLoader& owner, juce::AudioBuffer<float>& destination, const juce::File& file);
        void run() override;

    private:
        AudioFileLoader& loader;
        juce::AudioBuffer<float>* destination;
        juce::File file;
    };

private:
    std::unique_ptr<LoaderThread> loaderThread;

public:
    std::atomic<int> loadedSamples { 0 };
    std::atomic<int> totalSamples { 0 };
    // Counts loads and stops, so a waveform scan can tell one load's growth from new content.
    std::atomic<juce::uint32> loadSerial { 0 };

    JUCE_DECLARE_NON_COPYABLE (AudioFileLoader)
};
} // namespace zu
