#pragma once

#include "dsp/AudioActivity.h"

#include <atomic>

namespace zu::test
{
// The clock the test programs give every AudioActivity: it stands still unless a test moves it, so
// prepared audio counts as running however slowly a test proceeds, and stopping it is deterministic.
inline std::atomic<juce::uint32> audioClockMs { 1000 };

inline juce::uint32 readAudioClock() { return audioClockMs.load(); }

// As if no block came for longer than the audio's stop time, which grows with the host's block
// length (two blocks more); the tests' blocks are shorter than 8192 samples at 44.1 kHz.
inline void letTheAudioStop() { audioClockMs += zu::dsp::AudioActivity::stoppedAfterMs + 2 * 186 + 1; }

inline void useTheTestAudioClock() { zu::dsp::AudioActivity::setClock (&readAudioClock); }
} // namespace zu::test
