#pragma once

#include "dsp/WorkerStep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace zu::test
{
// Stands in for a starved core: the named thread's first worker step after install (after
// skipSteps more) sits there for holdMs, the way a step stalls when the thread gets no time. The
// owner is destroyed while it sits there: a thread that is waited for ends the hold, then looks for
// the stop request before its next step; one cancelled on a time-out never ends it.
class WorkerPause
{
public:
    WorkerPause (const char* threadName, int holdMs, int skipSteps = 0)
    {
        auto& s = state();
        s.name = threadName;
        s.holdMs = holdMs;
        s.skipSteps = skipSteps;
        s.held = false;
        s.holdEnded = false;
        s.stopping = false;
        s.stepsAfterStop = 0;
        dsp::WorkerStep::install (&pause);
    }

    ~WorkerPause() { dsp::WorkerStep::install (nullptr); }

    // True once the thread sits in its hold.
    bool waitUntilHeld (std::chrono::milliseconds timeout = std::chrono::seconds (20)) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (! state().held.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return state().held.load();
    }

    // Call just before destroying the owner: steps from then on are counted.
    void markStopping() const { state().stopping = true; }

    bool holdEnded() const { return state().holdEnded.load(); }
    int stepsAfterStop() const { return state().stepsAfterStop.load(); }

    // Runs destroyOwner once the thread sits in its hold, and checks that it waited for the hold to
    // end and that the thread took no step after it.
    template <typename Destroy>
    void destroyWhileHeld (Destroy&& destroyOwner) const
    {
        ASSERT_TRUE (waitUntilHeld());
        markStopping();
        destroyOwner();
        EXPECT_TRUE (holdEnded());
        EXPECT_EQ (stepsAfterStop(), 0);
    }

    WorkerPause (const WorkerPause&) = delete;
    WorkerPause& operator= (const WorkerPause&) = delete;

private:
    struct State
    {
        const char* name = "";
        int holdMs = 0;
        std::atomic<int> skipSteps { 0 };
        std::atomic<bool> held { false }, holdEnded { false }, stopping { false };
        std::atomic<int> stepsAfterStop { 0 };
    };

    static State& state()
    {
        static State s;
        return s;
    }

    static void pause (const char* threadName)
    {
        auto& s = state();
        if (std::strcmp (threadName, s.name) != 0 || s.skipSteps.fetch_sub (1) > 0)
            return;
        if (s.held.exchange (true))
        {
            if (s.stopping.load())
                ++s.stepsAfterStop;
            return;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (s.holdMs));
        s.holdEnded = true;
    }
};
} // namespace zu::test
