#pragma once

#include "dsp/PassThroughEffect.h"

namespace zu::dsp
{
// Stand-in with the effect contract; passes audio through until its DSP is built.
class Limiter : public zu::dsp::PassThroughEffect
{
public:
    Limiter() : PassThroughEffect ("limiterEnabled") {}
};
} // namespace zu::dsp
