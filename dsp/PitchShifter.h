#pragma once

#include "dsp/PassThroughEffect.h"
#include <functional>

namespace zu::dsp
{
// Stand-in with the effect contract; passes audio through until its DSP is built.
class PitchShifter : public zu::dsp::PassThroughEffect
{
public:
    PitchShifter() : PassThroughEffect ("Enabled") {}

    // Latency in samples of the algorithm in force; none while the shifter is off.
    int getLatencySamples() const noexcept { return 0; }

    // Called whenever a change alters the latency, on the thread that made the change.
    std::function<void()> onLatencyChanged;
};
} // namespace zu::dsp
