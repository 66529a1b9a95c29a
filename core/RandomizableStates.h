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

// Randomizable flags per parameter, mirrored into the parameter store's tree so that the host's
// copy of the state carries them. The tree is shared with hosts saving on their own thread: callers
// hold the slot manager's store lock.
class ParameterRandomizableStates : public zu::RandomizableStateMap
{
public:
    void setParameterStore (juce::AudioProcessorValueTreeState* store) noexcept { parameters = store; }
    void writeToTree();
    void readFromTree();
    // Reads the flags of a stored "ParameterRandomizableStates" element, then mirrors them anew, so
    // that nothing else the element held reaches the parameter store's tree.
    void readFromXml (const juce::XmlElement& flags);

private:
    juce::AudioProcessorValueTreeState* parameters = nullptr;
};
