#pragma once

#include "dsp/PassThroughEffect.h"

namespace zu::dsp
{
// Stand-in with the effect contract; passes audio through until its DSP is built.
class HpLpFilter : public zu::dsp::PassThroughEffect
{
public:
    HpLpFilter() : PassThroughEffect ("Enabled") {}
    void reset() noexcept {}
};
} // namespace zu::dsp
