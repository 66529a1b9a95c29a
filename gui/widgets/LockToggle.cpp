/*
 * Reads and flips per-key randomisation locks in a shared map, under the map's own lock.
 */
#include "gui/widgets/LockToggle.h"

namespace zu
{
bool isRandomizable (const RandomizableStateMap& states, const juce::String& key)
{
    const juce::ScopedLock sl (states.getLock());
    const auto it = states.find (key);
    return it == states.end() || it->second;
}

bool toggleRandomizable (RandomizableStateMap& states, const juce::String& key)
{
    if (key.isEmpty())
        return true;
    // Held across read and write; isRandomizable takes it again, so it must be re-entrant.
    const juce::ScopedLock sl (states.getLock());
    const auto next = ! isRandomizable (states, key);
    states[key] = next;
    return next;
}
} // namespace zu
