#pragma once

#include <array>
#include <atomic>

namespace zu::dsp
{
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

private:
    std::array<Instance, (size_t) numSlots> instances {};
    std::atomic<int> activeSlot { 0 };
};

// What a stand-in switches between: nothing yet.
struct NoSlotInstance
{
};
} // namespace zu::dsp
