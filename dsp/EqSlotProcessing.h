#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/DynamicsMath.h"
#include "dsp/EqSpectrumAnalyser.h"
#include "dsp/ModulatedParameter.h"

namespace zu::dsp
{
// One block of either EQ slot kind inside its bands: the spectrum before, the bands (runBands),
// the output level, then the spectrum after. right is null for mono.
template <typename RunBands>
void processEqSlot (EqSpectrumAnalyser& analyser, bool spectrum, const ModulatedParameter& output, float* left, float* right, int numSamples, RunBands&& runBands) noexcept
{
    if (spectrum)
        analyser.pushPre (left, numSamples);

    runBands();

    const auto gain = dynamics::decibelsToGainOrZero (output.getModulatedValue());
    juce::FloatVectorOperations::multiply (left, gain, numSamples);
    if (right != nullptr)
        juce::FloatVectorOperations::multiply (right, gain, numSamples);

    if (spectrum)
        analyser.pushPost (left, numSamples);
}
} // namespace zu::dsp
