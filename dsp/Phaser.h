#pragma once

#include "dsp/PassThroughEffect.h"

namespace zu::dsp
{
// Stand-in with the effect contract; passes audio through until its DSP is built.
class Phaser : public zu::dsp::PassThroughEffect
{
public:
    Phaser() : PassThroughEffect ("Enabled") {}
    void setBpm (double) noexcept {}
};
} // namespace zu::dsp
