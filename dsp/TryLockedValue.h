#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace zu::dsp
{
// A record the audio thread publishes and the message thread copies. The audio thread tries the
// lock once and drops that publication when a reader holds it; a reader spins, since the writer
// holds the lock only while it fills the record.
template <typename Value>
class TryLockedValue
{
public:
    // Audio thread: fills the record in place; false, with update not run, while a reader holds it.
    template <typename Update>
    bool tryUpdate (Update&& update) noexcept
    {
        if (! tryLock())
            return false;
        update (value);
        unlock();
        return true;
    }

    // Message thread: a copy of the last published record.
    Value read() const
    {
        while (! tryLock())
            juce::Thread::yield();
        Value copy = value;
        unlock();
        return copy;
    }

private:
    bool tryLock() const noexcept
    {
        int expected = 0;
        return lock.compare_exchange_strong (expected, 1, std::memory_order_acquire);
    }

    void unlock() const noexcept { lock.store (0, std::memory_order_release); }

    Value value {};
    mutable std::atomic<int> lock { 0 };
};
} // namespace zu::dsp
