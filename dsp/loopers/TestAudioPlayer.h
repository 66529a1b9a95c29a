#pragma once

#include "dsp/PassThroughEffect.h"

namespace zu
{
// Stand-in for the test audio player: holds no file and adds nothing until its DSP is built.
class TestAudioPlayer : public dsp::PassThroughEffect
{
public:
    TestAudioPlayer()
        : PassThroughEffect (nullptr) {}

    void prepare (double sampleRate, int blockSize, double maxSeconds)
    {
        PassThroughEffect::prepare (sampleRate, blockSize);
        recordingSeconds = maxSeconds;
    }

    void process (float*, float*, int, float) noexcept {}

    bool loadFile (const juce::File& file)
    {
        if (! file.existsAsFile())
            return false;
        currentFile = file;
        return true;
    }

    int getNumLoadedSamples() const noexcept { return 0; }
    juce::File getCurrentFile() const { return currentFile; }

    double recordingSeconds = 0.0;

private:
    juce::File currentFile;
};
} // namespace zu
