/*
 * Carries two maps of randomizable flags to and from saved state, one read back from XML and the
 * other from a value tree. Writers replace any earlier child of the same name, so repeated saves
 * don't pile up, and readers clear the map first, so old flags don't survive a load. The zu
 * functions hold the map's lock throughout; the class methods leave locking to their callers.
 */
#include "core/RandomizableStates.h"

void ParameterRandomizableStates::writeTo (juce::ValueTree& tree) const
{
    tree.removeChild (tree.getChildWithName ("ParameterRandomizableStates"), nullptr);

    juce::ValueTree flags ("ParameterRandomizableStates");
    for (const auto& [id, randomizable] : *this)
    {
        juce::ValueTree entry ("Randomizable");
        entry.setProperty ("paramID", id, nullptr);
        entry.setProperty ("randomizable", randomizable, nullptr);
        flags.appendChild (entry, nullptr);
    }
    tree.appendChild (flags, nullptr);
}

void ParameterRandomizableStates::readFromXml (const juce::XmlElement& flags)
{
    clear();
    for (const auto* entry : flags.getChildWithTagNameIterator ("Randomizable"))
    {
        // An entry without an ID is dropped, and when an ID repeats, the last entry wins.
        const auto id = entry->getStringAttribute ("paramID");
        // Read as a tree's text property reads as a bool.
        if (id.isNotEmpty())
            (*this)[id] = (bool) juce::var (entry->getStringAttribute ("randomizable"));
    }
}

namespace zu
{
void writeRandomizableStates (const RandomizableStateMap& map, juce::ValueTree& state)
{
    const juce::ScopedLock sl (map.getLock());
    state.removeChild (state.getChildWithName ("RandomizableStates"), nullptr);

    juce::ValueTree flags ("RandomizableStates");
    flags.setProperty ("version", 1, nullptr);
    for (const auto& [id, randomizable] : map)
    {
        juce::ValueTree entry ("State");
        entry.setProperty ("paramID", id, nullptr);
        entry.setProperty ("randomizable", randomizable, nullptr);
        flags.appendChild (entry, nullptr);
    }
    state.appendChild (flags, nullptr);
}

void readRandomizableStates (RandomizableStateMap& map, const juce::ValueTree& state)
{
    const juce::ScopedLock sl (map.getLock());
    // Cleared before the version check, so a refused layout leaves an empty map rather than the
    // previous state's flags.
    map.clear();
    const auto flags = state.getChildWithName ("RandomizableStates");
    // A missing child or version property reads as 0, which is accepted.
    const auto version = (int) flags.getProperty ("version", 0);
    // A later layout's flags may mean something else: every control stays randomizable.
    if (version != 0 && version != 1)
        return;

    for (const auto& entry : flags)
    {
        if (! entry.hasType ("State"))
            continue;
        const auto id = entry.getProperty ("paramID").toString();
        if (id.isNotEmpty())
            map[id] = (bool) entry.getProperty ("randomizable");
    }
}
} // namespace zu
