#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace zu::dsp
{
// When the audio last ran, for work that waits on the audio thread. With no block for a while (no
// audio device, or a host that stops processing while its transport stands) nothing is heard, so
// the message thread may do that work itself instead of waiting for a fade that never comes.
// The clock only tells whether a fade would be heard: a host's block may last longer than the stop
// time, so the audio thread also holds a flag for each block, and the message thread does the
// audio's work only while it holds that flag itself (see Block and StoppedAudio).
class AudioActivity
{
public:
    using Clock = juce::uint32 (*)();
    static constexpr juce::uint32 stoppedAfterMs = 100;

    // Audio thread, once per processed block (and at prepare, when audio is about to come); lock-free.
    void noteBlock() noexcept { lastBlockMs.store (now() | 1u, std::memory_order_relaxed); }
    // Audio thread: how long the host's blocks last. A host that sends long blocks at real-time pace
    // leaves that long between two of them, which is no stop.
    void noteBlockLength (double milliseconds) noexcept
    {
        blockLengthMs.store (std::isfinite (milliseconds) ? (juce::uint32) juce::jlimit (0.0, 60000.0, milliseconds) : 0u, std::memory_order_relaxed);
    }

    // Any thread.
    bool isRunning() const noexcept
    {
        // Signed: the stored time is odd (0 means never), so it may lie a millisecond ahead.
        const auto last = lastBlockMs.load (std::memory_order_relaxed);
        const auto limit = stoppedAfterMs + 2 * blockLengthMs.load (std::memory_order_relaxed);
        return last != 0 && (juce::int32) (now() - last) < (juce::int32) limit;
    }

    // Audio thread, for the whole of a block. Never waits: when the message thread is doing the
    // audio's work, entered() is false and the block must leave everything the audio thread owns
    // alone (the owner outputs silence; the audio comes back silent after that work anyway).
    class Block
    {
    public:
        explicit Block (AudioActivity& a) noexcept
            : activity (a), inside (a.claim (audioThread)) {}
        ~Block()
        {
            activity.noteBlock();
            if (inside)
                activity.owner.store (nobody, std::memory_order_release);
        }
        bool entered() const noexcept { return inside; }

    private:
        AudioActivity& activity;
        const bool inside;
        JUCE_DECLARE_NON_COPYABLE (Block)
    };

    // Message thread: held while it does the audio thread's work itself. Taken only while the audio
    // counts as stopped and no block runs; false otherwise (the work then waits for the audio).
    // Not nested: a second claim while one is held fails, and its work takes the audio's way.
    class StoppedAudio
    {
    public:
        explicit StoppedAudio (AudioActivity* a) noexcept
            : activity (a != nullptr && ! a->isRunning() && a->claim (messageThread) ? a : nullptr)
        {
            // A block may have ended just before the claim: then the audio runs after all.
            if (activity != nullptr && activity->isRunning())
                release();
        }
        ~StoppedAudio() { release(); }
        explicit operator bool() const noexcept { return activity != nullptr; }

        void release() noexcept
        {
            if (activity != nullptr)
                activity->owner.store (nobody, std::memory_order_release);
            activity = nullptr;
        }

    private:
        AudioActivity* activity;
        JUCE_DECLARE_NON_COPYABLE (StoppedAudio)
    };

    // Whether a block runs at this moment (tests and checks; stale as soon as read).
    bool isInsideBlock() const noexcept { return owner.load() == audioThread; }

    // Replaces the millisecond clock of every instance (tests stop and start the audio with it).
    static void setClock (Clock newClock) noexcept { clock().store (newClock != nullptr ? newClock : &juce::Time::getMillisecondCounter); }

private:
    enum Owner
    {
        nobody,
        audioThread,
        messageThread
    };

    bool claim (Owner who) noexcept
    {
        auto expected = (int) nobody;
        return owner.compare_exchange_strong (expected, (int) who, std::memory_order_acq_rel);
    }

    static std::atomic<Clock>& clock() noexcept
    {
        static std::atomic<Clock> instance { &juce::Time::getMillisecondCounter };
        return instance;
    }
    static juce::uint32 now() noexcept { return clock().load (std::memory_order_relaxed)(); }

    std::atomic<juce::uint32> lastBlockMs { 0 };
    std::atomic<juce::uint32> blockLengthMs { 0 };
    std::atomic<int> owner { nobody };
};
} // namespace zu::dsp
