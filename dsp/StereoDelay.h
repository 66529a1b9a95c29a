#pragma once

#include "core/ParameterIds.h"
#include "dsp/PassThroughEffect.h"
#include "dsp/SlotInstances.h"

namespace zu::dsp
{
// Stand-in with the effect contract; passes audio through until its DSP is built.
class StereoDelay : public zu::dsp::PassThroughEffect, public SlotInstances<NoSlotInstance>
{
public:
    StereoDelay()
        : PassThroughEffect (ids::delay::enabled) {}
    void process (float* left, float* right, int numSamples) noexcept
    {
        processStereo (left, right, numSamples);
    }
};
} // namespace zu::dsp
