#pragma once

#include "dsp/ModulatedParameter.h"

namespace zu::dsp
{
// A modulated parameter re-read every sample and smoothed linearly, for the sweep settings of the
// flanger and phaser: modulation and automation then act at sample rate without zipper noise.
struct SmoothedModulatedParameter
{
    explicit SmoothedModulatedParameter (float initialBase) noexcept : parameter (initialBase) {}

    // Linear ramps of rampSeconds, starting at the parameter's present value.
    void reset (double sampleRate, double rampSeconds) noexcept
    {
        smoother.reset (sampleRate, rampSeconds);
        smoother.setCurrentAndTargetValue (parameter.getModulatedValue());
    }

    float getNextValue() noexcept
    {
        smoother.setTargetValue (parameter.getModulatedValue());
        return smoother.getNextValue();
    }

    ModulatedParameter parameter;
    juce::SmoothedValue<float> smoother;
};
} // namespace zu::dsp
