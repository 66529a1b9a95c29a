#pragma once

#include "dsp/PassThroughEffect.h"

namespace zu::dsp
{
// Stand-in with the effect contract; passes audio through until its DSP is built.
class Looper : public zu::dsp::PassThroughEffect
{
public:
    Looper()
        : PassThroughEffect (nullptr) {}
    // The simple looper's recording length; the buffer itself comes with the looper's DSP.
    void prepare (double sampleRate, double maxSeconds)
    {
        PassThroughEffect::prepare (sampleRate, 0);
        recordingSeconds = maxSeconds;
    }

    double recordingSeconds = 0.0;
};
} // namespace zu::dsp
