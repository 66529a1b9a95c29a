#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>

namespace zu
{
// The MP3 reader every opener uses. JUCE 7.0.5's own decoder writes past its granule buffers in
// its intensity-stereo step for crafted frames (memory corruption from a file the user picks), so
// MP3 is decoded by libmpg123 on every platform, behind JUCE's reader interface.
std::unique_ptr<juce::AudioFormat> makeMp3AudioFormat();

// WAV, AIFF, FLAC, Ogg Vorbis and the MP3 format above, WAV the default.
void registerAudioFileFormats (juce::AudioFormatManager& formats);
} // namespace zu
