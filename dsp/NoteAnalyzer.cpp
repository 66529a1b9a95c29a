#include "dsp/NoteAnalyzer.h"

#include <array>
#include <cmath>

namespace zu::dsp
{
namespace
{
    // Built once at start-up: a reading then shares these strings instead of allocating on the audio thread.
    const std::array<juce::String, 12> noteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    constexpr int referenceNote = 69; // A4
} // namespace

TunerReading NoteAnalyzer::analyze (float frequency, float confidence) const
{
    TunerReading reading;
    // Written so that a NaN frequency or confidence gives the invalid reading.
    if (! (frequency >= 20.0f && frequency <= 5000.0f && confidence >= 0.1f))
        return reading;

    reading.valid = true;
    reading.frequency = frequency;
    reading.confidence = confidence;

    const auto note = (int) std::nearbyint (12.0f * std::log2 (frequency / referencePitch) + (float) referenceNote);
    reading.noteName = noteNames[(size_t) (((note % 12) + 12) % 12)];
    reading.octave = note / 12 - 1;
    const auto noteFrequency = referencePitch * std::pow (2.0f, (float) (note - referenceNote) / 12.0f);
    reading.cents = 1200.0f * std::log2 (frequency / noteFrequency);
    return reading;
}
} // namespace zu::dsp
