#pragma once

#include "core/ParameterIds.h"
#include "dsp/PassThroughEffect.h"

namespace zu::dsp
{
// Stand-in with the effect contract; passes audio through until its DSP is built.
class CabSimulator2 : public zu::dsp::PassThroughEffect
{
public:
    CabSimulator2()
        : PassThroughEffect (ids::cab::enabled) {}
    void reset() noexcept {}
};
} // namespace zu::dsp
