#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <map>

namespace zu
{
// Parameter ID or control key -> "randomizable"; an absent key counts as randomizable.
using RandomizableStateMap = std::map<juce::String, bool>;

// The "RandomizableStates" child of a state tree, written anew in key order.
void writeRandomizableStates (const RandomizableStateMap& map, juce::ValueTree& state);
void readRandomizableStates (RandomizableStateMap& map, const juce::ValueTree& state);
} // namespace zu

// Randomizable flags per parameter. They travel as a "ParameterRandomizableStates" child of the
// saved copies of the parameter tree, never of the store's live tree: JUCE's store writes that
// tree from its message-thread timer under a lock of its own, and hosts save and restore on theirs.
// Callers hold the slot manager's store lock.
class ParameterRandomizableStates : public zu::RandomizableStateMap
{
public:
    // Replaces the flags child of `tree`, a copy of the store's tree about to be saved.
    void writeTo (juce::ValueTree& tree) const;
    // Reads the flags of a stored "ParameterRandomizableStates" element; nothing else the element
    // held is kept.
    void readFromXml (const juce::XmlElement& flags);
};
