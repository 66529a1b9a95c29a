#pragma once

#include "dsp/PolledAsyncUpdater.h"
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdlib>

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

// Runs this thread's message loop for the given time, as a host's would: timers, posted updates
// and asynchronous callbacks, with the other threads of a test running beside it.
inline void runMessageLoopFor (double milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// How long the stress tests run: a few seconds normally, longer under the sanitizers
// (VELMORIC2_STRESS_SECONDS).
inline double stressSeconds()
{
    if (const auto* text = std::getenv ("VELMORIC2_STRESS_SECONDS"))
        return std::max (0.1, std::atof (text));
    return 3.0;
}
} // namespace zu::test
