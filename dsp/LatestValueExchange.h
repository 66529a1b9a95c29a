#pragma once

#include <array>
#include <atomic>

namespace zu::dsp
{
// Hands a whole object from one writer thread to one reader (the audio thread) by swapping
// indices into three preallocated copies: the reader never waits, allocates, frees or sees a copy
// the writer is still filling, and always gets the latest one published.
template <typename Value>
class LatestValueExchange
{
public:
    explicit LatestValueExchange (const Value& initial = {}) { slots.fill (initial); }

    // Writer: fill this copy completely, then publish it.
    Value& writeSlot() noexcept { return slots[(size_t) writeIndex]; }

    void publish() noexcept { writeIndex = middle.exchange (writeIndex | freshBit, std::memory_order_acq_rel) & indexMask; }

    // Reader: the latest published copy; `changed` tells whether it is new since the last read.
    const Value& read (bool& changed) noexcept
    {
        changed = (middle.load (std::memory_order_relaxed) & freshBit) != 0;
        if (changed)
            readIndex = middle.exchange (readIndex, std::memory_order_acq_rel) & indexMask;
        return slots[(size_t) readIndex];
    }

private:
    static constexpr int freshBit = 4;
    static constexpr int indexMask = 3;

    std::array<Value, 3> slots;
    int writeIndex = 0;
    int readIndex = 1;
    std::atomic<int> middle { 2 };
};
} // namespace zu::dsp
