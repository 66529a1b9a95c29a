#pragma once

#include "dsp/PolledAsyncUpdater.h"
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

namespace juce
{
// JUCE's own Linux message-queue step, not declared in its public headers.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace zu::test
{
// Delivers the messages already posted to the message thread (callAsync, async updaters) and the
// work the polled updaters hold, which their timers would run.
//
// A marker posted last is waited for (five seconds at most): JUCE's Windows queue wakes its window
// only for the first message of a batch, so a message posted here can sit behind one that another
// thread (JUCE's timer thread, say) queued but has not yet announced. Until that announcement
// arrives the system queue looks empty; once the marker has run, everything posted before it has.
inline void pumpMessages (int maximumMessages = 10000)
{
    zu::dsp::PolledAsyncUpdater::handleAllPendingUpdates();
    const auto markerRan = std::make_shared<std::atomic<bool>> (false);
    const bool markerPosted = juce::MessageManager::callAsync ([markerRan]
                                                               { markerRan->store (true); });
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 5000.0;
    while (maximumMessages > 0)
    {
        if (juce::dispatchNextMessageOnSystemQueue (true))
        {
            --maximumMessages;
            continue;
        }
        if (! markerPosted || markerRan->load() || juce::Time::getMillisecondCounterHiRes() > giveUpAt)
            break;
        juce::Thread::sleep (1);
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
