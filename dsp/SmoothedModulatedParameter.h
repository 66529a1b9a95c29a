#pragma once

#include "dsp/ModulatedParameter.h"

namespace zu::dsp
{
// A modulated parameter smoothed linearly, for the sweep settings of the flanger and phaser: a new
// modulated value (read at each block's start) glides in without zipper noise.
struct SmoothedModulatedParameter
{
    explicit SmoothedModulatedParameter (float initialBase) noexcept
        : parameter (initialBase) {}

    // Linear ramps of rampSeconds, starting at the parameter's present value.
    void reset (double sampleRate, double rampSeconds) noexcept
    {
        smoother.reset (sampleRate, rampSeconds);
        smoother.setCurrentAndTargetValue (parameter.getModulatedValue());
    }

    ModulatedParameter parameter;
    juce::SmoothedValue<float> smoother;
};
} // namespace zu::dsp
