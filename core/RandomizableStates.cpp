#include "core/RandomizableStates.h"

void ParameterRandomizableStates::writeToTree()
{
    if (parameters == nullptr)
        return;

    auto& state = parameters->state;
    state.removeChild (state.getChildWithName ("ParameterRandomizableStates"), nullptr);

    juce::ValueTree flags ("ParameterRandomizableStates");
    for (const auto& [id, randomizable] : *this)
    {
        juce::ValueTree entry ("Randomizable");
        entry.setProperty ("paramID", id, nullptr);
        entry.setProperty ("randomizable", randomizable, nullptr);
        flags.appendChild (entry, nullptr);
    }
    state.appendChild (flags, nullptr);
}

void ParameterRandomizableStates::readFromTree()
{
    if (parameters == nullptr)
        return;

    clear();
    const auto flags = parameters->state.getChildWithName ("ParameterRandomizableStates");
    for (const auto& entry : flags)
    {
        if (! entry.hasType ("Randomizable"))
            continue;
        const auto id = entry.getProperty ("paramID").toString();
        if (id.isNotEmpty())
            (*this)[id] = (bool) entry.getProperty ("randomizable");
    }
}
