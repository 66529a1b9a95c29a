/*
 * Applies the last level, balance and right-channel changes to a buffer in place. prepare() must
 * run first, since it binds the parameter pointers and sets the ramp length; updateTargets() then
 * publishes gain and pan through atomics that process() feeds to its smoothers sample by sample.
 * The delay and inversion bypass those targets and read their parameters directly in each stereo
 * block. process() does not clip, so the caller runs clip() separately.
 */
#include "core/OutputStage.h"

#include "core/ParameterIds.h"
#include "dsp/DynamicsMath.h"

namespace zu::core
{
using zu::dsp::dynamics::decibelsToGainOrZero;

OutputStage::OutputStage()
{
    rightDelayRing.clear();
}

void OutputStage::prepare (juce::AudioProcessorValueTreeState& parameters, double sampleRate)
{
    raw.outputGain = parameters.getRawParameterValue (zu::ids::global::outputGain);
    raw.outputPan = parameters.getRawParameterValue (zu::ids::global::outputPan);
    outputGainValue.attach (&parameters, zu::ids::global::outputGain);
    outputPanValue.attach (&parameters, zu::ids::global::outputPan);
    raw.invertRight = parameters.getRawParameterValue (zu::ids::global::invertRight);
    raw.delayRightSamples = parameters.getRawParameterValue (zu::ids::global::delayRightSamples);

    // The ramp length is given in single precision, as the smoothers have always used it.
    const auto rampSeconds = (double) 0.02f;
    outputGainSmoother.reset (sampleRate, rampSeconds);
    outputPanSmoother.reset (sampleRate, rampSeconds);
    outputGainTarget = decibelsToGainOrZero (raw.outputGain != nullptr ? raw.outputGain->load() : 0.0f);
    outputPanTarget = raw.outputPan != nullptr ? raw.outputPan->load() : 0.0f;
    // Current and target values are set together, so the first block starts at the set level
    // instead of ramping to it.
    outputGainSmoother.setCurrentAndTargetValue (outputGainTarget.load());
    outputPanSmoother.setCurrentAndTargetValue (outputPanTarget.load());

    rightDelayCurrent = raw.delayRightSamples != nullptr ? (int) raw.delayRightSamples->load() : 0;
    rightDelayCrossfade = 0;
}

void OutputStage::updateTargets() noexcept
{
    // The base value is refreshed before the modulated value is read, so the target follows the
    // parameter's present setting.
    if (raw.outputGain != nullptr)
        outputGainValue.baseValue = raw.outputGain->load();
    outputGainTarget = decibelsToGainOrZero (outputGainValue.getModulatedValue());
    if (raw.outputPan != nullptr)
        outputPanValue.baseValue = raw.outputPan->load();
    outputPanTarget = outputPanValue.getModulatedValue();
}

void OutputStage::process (juce::AudioBuffer<float>& buffer, int numIn, int numSamples) noexcept
{
    auto* const* channels = buffer.getArrayOfWritePointers();
    if (numIn >= 2)
    {
        auto* left = channels[0];
        auto* right = channels[1];
        for (int i = 0; i < numSamples; ++i)
        {
            outputGainSmoother.setTargetValue (outputGainTarget.load (std::memory_order_relaxed));
            const auto gain = outputGainSmoother.getNextValue();
            outputPanSmoother.setTargetValue (outputPanTarget.load (std::memory_order_relaxed));
            const auto pan = outputPanSmoother.getNextValue();
            // Pan only attenuates the opposite side: at 0.5 the left is halved and the right is
            // unchanged, at -1 the right is silent.
            left[i] *= (1.0f - std::max (pan, 0.0f)) * gain;
            right[i] *= (1.0f + std::min (pan, 0.0f)) * gain;
        }

        processRightDelay (right, numSamples);

        if (raw.invertRight != nullptr && raw.invertRight->load() > 0.5f)
            juce::FloatVectorOperations::negate (right, right, numSamples);
    }
    else if (numIn == 1)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            outputGainSmoother.setTargetValue (outputGainTarget.load (std::memory_order_relaxed));
            channels[0][i] *= outputGainSmoother.getNextValue();
        }
    }
}

void OutputStage::processRightDelay (float* right, int numSamples) noexcept
{
    const auto rawDelay = raw.delayRightSamples != nullptr ? raw.delayRightSamples->load() : 0.0f;
    // NaN or infinity counts as no delay, because rounding it to an integer has no defined result.
    // The cap of 999 keeps the read position within the ring's 1000 samples.
    const int d = juce::jlimit (0, rightDelayRingSize - 1, (int) std::lround (std::isfinite (rawDelay) ? rawDelay : 0.0f));
    // A new delay starts a fade only when none is running, so the counter is not restarted
    // halfway.
    if (d != rightDelayCurrent && rightDelayCrossfade == 0)
        rightDelayCrossfade = rightDelayCrossfadeLength;

    auto* ring = rightDelayRing.getWritePointer (0);
    // Adding the ring size keeps the index from going negative: at write position 3 a delay of 10
    // reads (3 - 10 + 1000) % 1000 = 993.
    auto tap = [ring] (int w, int delay, float x)
    { return delay < 1 ? x : ring[(w - delay + rightDelayRingSize) % rightDelayRingSize]; };

    for (int i = 0; i < numSamples; ++i)
    {
        const int w = rightDelayWritePosition;
        const float x = right[i];
        // Written even at zero delay, so past samples are there when the delay is raised.
        ring[w] = x;

        float y;
        if (rightDelayCrossfade > 0)
        {
            // Counts down from 64 and carries over into the next block if this one is shorter. At
            // 64 the angle is 0 and only the old tap sounds; at 32 both taps have a weight of
            // about 0.707. The old delay is replaced on the last step, when k is 1.
            const int k = rightDelayCrossfade;
            const auto a = (float) (rightDelayCrossfadeLength - k) / (float) rightDelayCrossfadeLength
                           * juce::MathConstants<float>::halfPi;
            y = std::sin (a) * tap (w, d, x) + std::cos (a) * tap (w, rightDelayCurrent, x);
            rightDelayCrossfade = k - 1;
            if (k == 1)
                rightDelayCurrent = d;
        }
        else
        {
            y = tap (w, d, x);
        }

        right[i] = y;
        rightDelayWritePosition = (w + 1) % rightDelayRingSize;
    }
}

void OutputStage::clip (juce::AudioBuffer<float>& buffer, int numIn, int numSamples) noexcept
{
    for (int ch = 0; ch < numIn; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        juce::FloatVectorOperations::clip (samples, samples, -hardClipLevel, hardClipLevel, numSamples);
    }
}
} // namespace zu::core
