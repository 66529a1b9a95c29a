#pragma once

#include "dsp/PassThroughEffect.h"

namespace zu::dsp
{
// Stand-in with the effect contract; passes audio through until its DSP is built.
class Flanger : public zu::dsp::PassThroughEffect
{
public:
    Flanger() : PassThroughEffect ("Enabled") {}
    void setBpm (double) noexcept {}
};
} // namespace zu::dsp
