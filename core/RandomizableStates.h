#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <map>

namespace zu
{
// Parameter ID or control key -> "randomizable"; an absent key counts as randomizable. A state
// load on a host thread clears and refills the map while the editor's controls look keys up on the
// message thread: both hold the map's lock, which is a leaf (nothing else is taken under it).
class RandomizableStateMap : public std::map<juce::String, bool>
{
public:
    using Flags = std::map<juce::String, bool>;
    using Flags::Flags;
    RandomizableStateMap() = default;
    RandomizableStateMap (const RandomizableStateMap& other)
        : Flags (other.copyFlags()) {}
    RandomizableStateMap& operator= (const RandomizableStateMap& other)
    {
        if (this != &other)
        {
            auto flags = other.copyFlags();
            const juce::ScopedLock sl (lock);
            Flags::operator= (std::move (flags));
        }
        return *this;
    }

    juce::CriticalSection& getLock() const noexcept { return lock; }

private:
    Flags copyFlags() const
    {
        const juce::ScopedLock sl (lock);
        return *this;
    }

    mutable juce::CriticalSection lock;
};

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
