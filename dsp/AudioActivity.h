#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace zu::dsp
{
// When the audio last ran, for work that waits on the audio thread. With no block for a while (no
// audio device, or a host that stops processing while its transport stands) nothing is heard, so
// the message thread may do that work itself instead of waiting for a fade that never comes.
class AudioActivity
{
public:
    using Clock = juce::uint32 (*)();
    static constexpr juce::uint32 stoppedAfterMs = 100;

    // Audio thread, once per processed block (and at prepare, when audio is about to come); lock-free.
    void noteBlock() noexcept { lastBlockMs.store (now() | 1u, std::memory_order_relaxed); }

    // Any thread.
    bool isRunning() const noexcept
    {
        // Signed: the stored time is odd (0 means never), so it may lie a millisecond ahead.
        const auto last = lastBlockMs.load (std::memory_order_relaxed);
        return last != 0 && (juce::int32) (now() - last) < (juce::int32) stoppedAfterMs;
    }

    // Replaces the millisecond clock of every instance (tests stop and start the audio with it).
    static void setClock (Clock newClock) noexcept { clock().store (newClock != nullptr ? newClock : &juce::Time::getMillisecondCounter); }

private:
    static std::atomic<Clock>& clock() noexcept
    {
        static std::atomic<Clock> instance { &juce::Time::getMillisecondCounter };
        return instance;
    }
    static juce::uint32 now() noexcept { return clock().load (std::memory_order_relaxed)(); }

    std::atomic<juce::uint32> lastBlockMs { 0 };
};
} // namespace zu::dsp
