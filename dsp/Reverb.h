#pragma once

#include "core/ParameterIds.h"
#include "dsp/PassThroughEffect.h"
#include "dsp/SlotInstances.h"

namespace zu::dsp
{
// Stand-in with the effect contract; passes audio through until its DSP is built.
class Reverb : public zu::dsp::PassThroughEffect, public SlotInstances<NoSlotInstance>
{
public:
    Reverb()
        : PassThroughEffect (ids::reverb::enabled) {}
};
} // namespace zu::dsp
