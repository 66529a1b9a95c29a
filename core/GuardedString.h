#pragma once

#include <juce_core/juce_core.h>

namespace zu::core
{
// A string that a host's thread sets (a state load) while another reads or sets it (the editor on
// the message thread, a save on a third thread). Copies are cheap: JUCE strings share their text.
class GuardedString
{
public:
    juce::String get() const
    {
        const juce::ScopedLock sl (lock);
        return value;
    }

    void set (const juce::String& newValue)
    {
        const juce::ScopedLock sl (lock);
        value = newValue;
    }

private:
    mutable juce::CriticalSection lock;
    juce::String value;
};
} // namespace zu::core
