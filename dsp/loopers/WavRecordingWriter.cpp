#include "dsp/loopers/WavRecordingWriter.h"

#include "io/FileWriting.h"

namespace zu
{
namespace
{
    constexpr int wavBits = 24;

    bool writeWav (juce::OutputStream& out, const juce::AudioBuffer<float>& audio, double sampleRate)
    {
        // The writer deletes its stream and completes the header when destroyed; it gets a
        // forwarder, so the file stream stays with the safe writer that checks it.
        auto forwarder = std::make_unique<ForwardingOutputStream> (out);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (forwarder.get(), sampleRate, (unsigned int) audio.getNumChannels(), wavBits, {}, 0));
        if (writer == nullptr)
            return false;
        forwarder.release();
        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return false;
        writer.reset();
        return true;
    }
} // namespace

bool writeWavRecording (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    if (audio.getNumChannels() < 1 || audio.getNumSamples() < 1 || ! (sampleRate > 0.0))
        return false;
    return writeFileSafely (target, [&] (juce::OutputStream& out)
                            { return writeWav (out, audio, sampleRate); });
}
} // namespace zu
