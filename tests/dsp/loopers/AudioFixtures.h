#pragma once

#include <atomic>
#include <functional>
#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>
#include <thread>

namespace zu::test
{
// Sample i of channel ch in every generated fixture; small enough for 16-bit formats to keep.
inline float fixtureSample (int ch, int i) { return 0.5f * (float) std::sin (0.01 * i + ch) * (ch % 2 == 0 ? 1.0f : -1.0f); }

inline juce::AudioBuffer<float> fixtureAudio (int channels, int samples)
{
    juce::AudioBuffer<float> audio (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            audio.setSample (ch, i, fixtureSample (ch, i));
    return audio;
}

// Writes audio with one of JUCE's own writers; returns false if the format refuses the layout.
inline bool writeFixture (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio, double rate = 44100.0, int bits = 16, int quality = 0)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, quality));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

inline bool writeWavFixture (const juce::File& file, int channels, int samples, double rate = 44100.0)
{
    juce::WavAudioFormat wav;
    return writeFixture (wav, file, fixtureAudio (channels, samples), rate);
}

// Encodes a WAV to MP3 with Debian's lame, when it is installed. Not on Windows: Wine starts a
// Linux program but neither waits for it nor passes it Unix paths.
inline bool makeMp3Fixture (const juce::File& wav, const juce::File& mp3)
{
#if JUCE_WINDOWS
    juce::ignoreUnused (wav, mp3);
    return false;
#else
    const auto lame = juce::File ("/usr/bin/lame");
    if (! lame.existsAsFile())
        return false;
    juce::ChildProcess encoder;
    if (! encoder.start (juce::StringArray { lame.getFullPathName(), "--quiet", "-b", "128", wav.getFullPathName(), mp3.getFullPathName() }))
        return false;
    encoder.waitForProcessToFinish (30000);
    return encoder.getExitCode() == 0 && mp3.existsAsFile();
#endif
}

// Waits for a background condition, pumping nothing: the loader needs no message thread.
inline bool waitFor (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

// Runs block while another thread holds lock, as a file load does; true if block finished
// before that thread let go (it gives up after timeoutMs, so a blocking block fails, not hangs).
inline bool runsWhileLockHeld (juce::CriticalSection& lock, const std::function<void()>& block, int timeoutMs = 5000)
{
    juce::WaitableEvent held, done;
    std::atomic<bool> released { false };
    std::thread holder ([&]
                        {
                            const juce::ScopedLock sl (lock);
                            held.signal();
                            done.wait (timeoutMs);
                            released = true; });
    held.wait();
    block();
    const bool prompt = ! released.load();
    done.signal();
    holder.join();
    return prompt;
}
} // namespace zu::test
