#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace zu::dsp::dynamics
{
// True unless the sample is a NaN or an infinity (its exponent bits all set); safe under
// fast-math flags that would fold std::isfinite away.
inline bool isFiniteSample (float x) noexcept
{
    return (std::bit_cast<uint32_t> (x) & 0x7f800000u) != 0x7f800000u;
}

inline float finiteOrZero (float x) noexcept
{
    return isFiniteSample (x) ? x : 0.0f;
}

// A level in dB as a linear gain; -100 dB and below count as silence.
inline float decibelsToGainOrZero (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
}

// The plain value of a parameter, or the fallback when the store does not hold it.
inline float rawValue (juce::AudioProcessorValueTreeState& tree, juce::StringRef id, float fallback) noexcept
{
    if (auto* value = tree.getRawParameterValue (id))
        return value->load (std::memory_order_relaxed);
    return fallback;
}
} // namespace zu::dsp::dynamics
