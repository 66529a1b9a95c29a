#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zu
{
// Stand-in for the test signal generator: no listener, adds nothing until its DSP is built.
class TestAudioGenerator
{
public:
    void attach (juce::AudioProcessorValueTreeState* tree) { parameters = tree; }
    void prepare (double, int) {}
    void process (float*, float*, int, float, float) noexcept {}

private:
    juce::AudioProcessorValueTreeState* parameters = nullptr;
};
} // namespace zu
