#include "modulation/NoteValues.h"

namespace zu
{
namespace
{
    int limitIndex (int index)
    {
        return juce::jlimit (0, numNoteValues - 1, index);
    }
} // namespace

juce::String noteValueName (int index, int)
{
    // Built once, thread-safely, and only read afterwards: hosts may ask for texts from any thread.
    static const juce::StringArray names (noteValueNames.data(), numNoteValues);
    return names[limitIndex (index)];
}

int noteValueIndexFromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    for (int i = 0; i < numNoteValues; ++i)
        if (trimmed.equalsIgnoreCase (noteValueNames[(size_t) i]))
            return i;
    return limitIndex (trimmed.getIntValue());
}

float cyclesPerBeat (int index)
{
    return cyclesPerBeatTable[(size_t) limitIndex (index)];
}

double syncedRateHz (int index, double bpm)
{
    return (double) cyclesPerBeat (index) * bpm / 60.0;
}
} // namespace zu
