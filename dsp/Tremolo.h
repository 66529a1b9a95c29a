#pragma once

#include "dsp/PassThroughEffect.h"

namespace zu::dsp
{
// Stand-in with the effect contract; passes audio through until its DSP is built.
class Tremolo : public zu::dsp::PassThroughEffect
{
public:
    Tremolo() : PassThroughEffect ("tremoloEnabled") {}
};
} // namespace zu::dsp
