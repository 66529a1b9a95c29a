#pragma once

#include "core/RandomizableStates.h"

namespace zu
{
// Whether a key takes part in randomisation; an absent key does.
bool isRandomizable (const RandomizableStateMap& states, const juce::String& key);

// Flips a key's lock (the first toggle of an absent key locks it) and returns its new state; an
// empty key is left alone and reads as randomizable.
bool toggleRandomizable (RandomizableStateMap& states, const juce::String& key);
} // namespace zu
