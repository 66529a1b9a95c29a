#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own Linux message-queue step, not declared in its public headers.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace zu::test
{
// Delivers the messages already posted to the message thread (callAsync, async updaters).
inline void pumpMessages (int maximumMessages = 10000)
{
    while (maximumMessages-- > 0 && juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
} // namespace zu::test
