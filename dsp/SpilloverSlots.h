#pragma once

#include <array>

namespace zu::dsp
{
// Bookkeeping of an instance whose tail rings out after its comparison slot was left.
struct SpilloverTail
{
    static constexpr float silenceLevel = 0.001f;
    static constexpr double silentSecondsToEnd = 9.999;

    bool ringing = false;
    float tailPeak = 0.0f;
    int silentSamples = 0;

    void start() noexcept
    {
        ringing = true;
        tailPeak = 1.0f;
        silentSamples = 0;
    }

    void stop() noexcept
    {
        ringing = false;
        tailPeak = 0.0f;
        silentSamples = 0;
    }

    // Records one block's tail peak; true once the tail has stayed quiet for about ten seconds. A
    // non-finite peak counts as quiet so that a broken tail cannot ring for ever.
    bool endsAfter (float blockPeak, int numSamples, double sampleRate) noexcept
    {
        tailPeak = blockPeak;
        if (blockPeak >= silenceLevel)
        {
            silentSamples = 0;
            return false;
        }
        silentSamples += numSamples;
        return silentSamples >= (int) (sampleRate * silentSecondsToEnd);
    }
};

// One complete instance per comparison slot A-F. A switch lets the old instance ring out
// (spillover) or cuts it; an instance that still rings when its slot comes back continues as the
// active path. Instance has a `SpilloverTail tail` member.
template <typename Instance, int numSlots = 6>
class SlotInstances
{
public:
    // cut (instance) silences an instance and neutralises its filters; resume (instance) makes a
    // ringing one the active path again from its saved settings.
    template <typename Cut, typename Resume>
    void switchTo (int slot, bool spillover, Cut&& cut, Resume&& resume) noexcept
    {
        if (slot < 0 || slot >= numSlots || slot == activeSlot)
            return;

        auto& old = instances[(size_t) activeSlot];
        if (spillover)
        {
            old.tail.start();
        }
        else
        {
            cut (old);
            old.tail.stop();
        }

        activeSlot = slot;
        auto& next = instances[(size_t) activeSlot];
        const bool wasRinging = next.tail.ringing;
        next.tail.stop();
        if (wasRinging)
            resume (next);
        else
            cut (next);
    }

    // Runs fn (instance) for every inactive instance whose tail still rings.
    template <typename Fn>
    void forEachRinging (Fn&& fn) noexcept
    {
        for (int k = 0; k < numSlots; ++k)
            if (k != activeSlot && instances[(size_t) k].tail.ringing)
                fn (instances[(size_t) k]);
    }

    Instance& active() noexcept { return instances[(size_t) activeSlot]; }
    int activeIndex() const noexcept { return activeSlot; }
    bool isRinging (int slot) const noexcept
    {
        return slot >= 0 && slot < numSlots && instances[(size_t) slot].tail.ringing;
    }

    std::array<Instance, (size_t) numSlots> instances;

private:
    int activeSlot = 0;
};
} // namespace zu::dsp
