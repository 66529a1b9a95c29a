#pragma once

#include <array>
#include <juce_core/juce_core.h>

namespace zu
{
// Tempo-synced rates and times pick a note value by index, longest note first.
inline constexpr int numNoteValues = 16;

inline constexpr std::array<const char*, numNoteValues> noteValueNames {
    "4/1",
    "2/1",
    "1/1",
    "1/2D",
    "1/2",
    "1/4D",
    "1/2T",
    "1/4",
    "1/8D",
    "1/4T",
    "1/8",
    "1/16D",
    "1/8T",
    "1/16",
    "1/16T",
    "1/32"
};

// The dotted and triplet entries are the rounded decimals (0.333, not one third): stored
// states and synced rates depend on these exact 32-bit values.
inline constexpr std::array<float, numNoteValues> cyclesPerBeatTable {
    0.0625f,
    0.125f,
    0.25f,
    0.333f,
    0.5f,
    0.667f,
    0.75f,
    1.0f,
    1.333f,
    1.5f,
    2.0f,
    2.667f,
    3.0f,
    4.0f,
    6.0f,
    8.0f
};

/** The note-value name of an index, limited to 0..15; the length argument is ignored. */
juce::String noteValueName (int index, int maximumLength = 0);

/** The index of a note-value name ("1/4" -> 7), so the text a host shows reads back as the same
    value; any other text is read as an index, limited to 0..15. */
int noteValueIndexFromText (const juce::String& text);

/** Cycles per beat of a note-value index, limited to 0..15. */
float cyclesPerBeat (int index);

/** The rate in Hz of a note value at a tempo: cycles per beat x bpm / 60. */
double syncedRateHz (int index, double bpm);
} // namespace zu
