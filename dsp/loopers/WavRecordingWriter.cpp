#include "dsp/loopers/WavRecordingWriter.h"

namespace zu
{
namespace
{
    constexpr int streamBufferBytes = 32768;
    constexpr int wavBits = 24;

    bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
    {
        auto stream = std::make_unique<juce::FileOutputStream> (file, streamBufferBytes);
        if (! stream->openedOk())
            return false;

        // The writer completes the header when destroyed; keep the stream to check the flush.
        auto* rawStream = stream.get();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (rawStream, sampleRate, (unsigned int) audio.getNumChannels(), wavBits, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release();

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return false;
        if (! writer->flush())
            return false;
        const bool streamOk = rawStream->getStatus().wasOk();
        writer.reset();
        return streamOk;
    }
} // namespace

bool writeWavRecording (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    if (audio.getNumChannels() < 1 || audio.getNumSamples() < 1 || ! (sampleRate > 0.0))
        return false;
    // Replacing a folder would delete it (and what it holds) before the move; refuse it outright.
    if (target.isDirectory())
        return false;

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    if (! writeWav (temporary.getFile(), audio, sampleRate))
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace zu
