#pragma once

#include "core/ParameterIds.h"
#include "dsp/PassThroughEffect.h"

namespace zu::dsp
{
// Stand-in with the effect contract; passes audio through until its DSP is built.
class ParametricEQ : public zu::dsp::PassThroughEffect
{
public:
    ParametricEQ()
        : PassThroughEffect (ids::eqSlot::enabled, true) {}
    void reset() noexcept {}
};
} // namespace zu::dsp
