#pragma once

#include "dsp/PassThroughEffect.h"

namespace zu::dsp
{
// Stand-in with the effect contract; passes audio through until its DSP is built.
class NoiseGate : public zu::dsp::PassThroughEffect
{
public:
    NoiseGate() : PassThroughEffect ("denoiseEnabled") {}
};
} // namespace zu::dsp
