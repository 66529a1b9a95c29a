#pragma once

#include "dsp/PassThroughEffect.h"

namespace zu::dsp
{
// Stand-in with the effect contract; passes audio through until its DSP is built.
class ParametricEQ : public zu::dsp::PassThroughEffect
{
public:
    ParametricEQ() : PassThroughEffect ("Enabled", true) {}
    void reset() noexcept {}
};
} // namespace zu::dsp
