#pragma once

#include <algorithm>
#include <atomic>
#include <juce_events/juce_events.h>
#include <mutex>
#include <vector>

namespace zu::dsp
{
// Stands in for juce::AsyncUpdater where the audio thread asks for message-thread work: posting a
// message takes the message queue's lock and makes a system call, so here the caller only sets an
// atomic flag and a message-thread timer polls it. Same member names as juce::AsyncUpdater, so an
// owner changes only its base class; tests drive it with handleUpdateNowIfNeeded().
class PolledAsyncUpdater : private juce::Timer
{
public:
    static constexpr int pollIntervalMs = 5;

    PolledAsyncUpdater()
    {
        const std::scoped_lock lock (registry().mutex);
        registry().updaters.push_back (this);
        startTimer (pollIntervalMs);
    }

    ~PolledAsyncUpdater() override
    {
        stopTimer();
        const std::scoped_lock lock (registry().mutex);
        auto& all = registry().updaters;
        all.erase (std::remove (all.begin(), all.end(), this), all.end());
    }

    // Any thread, the audio thread included: lock-free, never allocates.
    void triggerAsyncUpdate() noexcept { pending.store (true, std::memory_order_release); }
    void cancelPendingUpdate() noexcept { pending.store (false, std::memory_order_release); }
    bool isUpdatePending() const noexcept { return pending.load (std::memory_order_acquire); }

    // Message thread: runs the pending work now, if any.
    void handleUpdateNowIfNeeded()
    {
        if (pending.exchange (false, std::memory_order_acq_rel))
            handleAsyncUpdate();
    }

    // Message thread: runs every updater's pending work now, as their timers would (tests and
    // owners that cannot wait a poll interval). An updater that work destroys is skipped.
    static void handleAllPendingUpdates()
    {
        const auto snapshot = []
        {
            const std::scoped_lock lock (registry().mutex);
            return registry().updaters;
        }();

        for (auto* updater : snapshot)
            if (isRegistered (updater))
                updater->handleUpdateNowIfNeeded();
    }

protected:
    virtual void handleAsyncUpdate() = 0;

private:
    void timerCallback() override { handleUpdateNowIfNeeded(); }

    struct Registry
    {
        std::mutex mutex;
        std::vector<PolledAsyncUpdater*> updaters;
    };

    static Registry& registry()
    {
        static Registry instance;
        return instance;
    }

    static bool isRegistered (const PolledAsyncUpdater* updater)
    {
        const std::scoped_lock lock (registry().mutex);
        const auto& all = registry().updaters;
        return std::find (all.begin(), all.end(), updater) != all.end();
    }

    std::atomic<bool> pending { false };
};
} // namespace zu::dsp
