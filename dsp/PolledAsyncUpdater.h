#pragma once

#include <juce_events/juce_events.h>
#include <atomic>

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

    PolledAsyncUpdater() { startTimer (pollIntervalMs); }
    ~PolledAsyncUpdater() override { stopTimer(); }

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

protected:
    virtual void handleAsyncUpdate() = 0;

private:
    void timerCallback() override { handleUpdateNowIfNeeded(); }

    std::atomic<bool> pending { false };
};
} // namespace zu::dsp
