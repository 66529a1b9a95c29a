#pragma once

#include <array>
#include <atomic>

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

// One instance per snapshot slot, of which the active slot's runs: the reverb and the delay keep
// their own tails per slot and switch with the slot. Stand-ins keep only the slot number.
template <typename Instance, int numSlots = 6>
class SlotInstances
{
public:
    static constexpr int slotCount = numSlots;

    // Any thread; a slot outside 0..numSlots-1 is ignored.
    void setActiveSlot (int slot) noexcept
    {
        if (slot >= 0 && slot < numSlots)
            activeSlot.store (slot, std::memory_order_relaxed);
    }

    int getActiveSlot() const noexcept { return activeSlot.load (std::memory_order_relaxed); }

    Instance& getActiveInstance() noexcept { return instances[(size_t) getActiveSlot()]; }
    Instance& getInstance (int slot) noexcept { return instances[(size_t) slot]; }

    // Every slot's instance, for preparing them all.
    auto begin() noexcept { return instances.begin(); }
    auto end() noexcept { return instances.end(); }

    // For instances with a `SpilloverTail tail`: a switch lets the old instance ring out
    // (spillover) or cuts it; one that still rings when its slot comes back continues as the
    // active path. cut (instance) silences an instance and neutralises its filters; resume
    // (instance) makes a ringing one the active path again from its saved settings.
    template <typename Cut, typename Resume>
    void switchTo (int slot, bool spillover, Cut&& cut, Resume&& resume) noexcept
    {
        const int current = getActiveSlot();
        if (slot < 0 || slot >= numSlots || slot == current)
            return;

        auto& old = instances[(size_t) current];
        if (spillover)
        {
            old.tail.start();
        }
        else
        {
            cut (old);
            old.tail.stop();
        }

        activeSlot.store (slot, std::memory_order_relaxed);
        auto& next = instances[(size_t) slot];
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
        const int current = getActiveSlot();
        for (int k = 0; k < numSlots; ++k)
            if (k != current && instances[(size_t) k].tail.ringing)
                fn (instances[(size_t) k]);
    }

    bool isRinging (int slot) const noexcept
    {
        return slot >= 0 && slot < numSlots && instances[(size_t) slot].tail.ringing;
    }

private:
    std::array<Instance, (size_t) numSlots> instances {};
    std::atomic<int> activeSlot { 0 };
};

// What a stand-in switches between: nothing yet.
struct NoSlotInstance
{
};
} // namespace zu::dsp
