#pragma once

#include "dsp/PassThroughEffect.h"

namespace zu::dsp
{
// Stand-in with the effect contract; passes audio through until its DSP is built.
class StereoDelay : public zu::dsp::PassThroughEffect
{
public:
    StereoDelay() : PassThroughEffect ("delayEnabled") {}
    void process (float* left, float* right, int numSamples) noexcept
    {
        processStereo (left, right, numSamples);
    }

    void setActiveSlot (int slot) noexcept
    {
        if (slot >= 0 && slot < 6)
            activeSlot = slot;
    }

    int getActiveSlot() const noexcept { return activeSlot; }

private:
    int activeSlot = 0;
};
} // namespace zu::dsp
