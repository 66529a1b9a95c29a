#pragma once

#include "dsp/PolledAsyncUpdater.h"
#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own Linux message-queue step, not declared in its public headers.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace zu::test
{
// Delivers the messages already posted to the message thread (callAsync, async updaters) and the
// work the polled updaters hold, which their timers would run.
inline void pumpMessages (int maximumMessages = 10000)
{
    zu::dsp::PolledAsyncUpdater::handleAllPendingUpdates();
    while (maximumMessages-- > 0 && juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
} // namespace zu::test
