#pragma once

#include "dsp/PassThroughEffect.h"

namespace zu::dsp
{
// Stand-in with the effect contract; passes audio through until its DSP is built.
class Compressor : public zu::dsp::PassThroughEffect
{
public:
    Compressor() : PassThroughEffect ("Enabled") {}
};
} // namespace zu::dsp
