#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace zu
{
// Saves a recording as 24-bit PCM WAV at the given rate. The file is written beside the target,
// checked, and only then moved over it, so a failed save leaves the old file as it was.
bool writeWavRecording (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate);
} // namespace zu
