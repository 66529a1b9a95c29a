#pragma once

#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>

namespace zu::dsp
{
// A value smoothed per sample towards a target that another thread may write.
class SmoothedParameter
{
public:
    std::atomic<float> target { 0.0f };
    juce::SmoothedValue<float> smoother;
    float currentValue = 0.0f;

    float getNextValue() noexcept
    {
        smoother.setTargetValue (target.load (std::memory_order_relaxed));
        currentValue = smoother.getNextValue();
        return currentValue;
    }

    void skip (int numSamples) noexcept
    {
        smoother.setTargetValue (target.load (std::memory_order_relaxed));
        currentValue = smoother.skip (numSamples);
    }
};
} // namespace zu::dsp
