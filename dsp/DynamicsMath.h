#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/SignalGuards.h"

#include <algorithm>
#include <cmath>

namespace zu::dsp::dynamics
{
inline float finiteOrZero (float x) noexcept
{
    return SignalGuards::isNonFinite (x) ? 0.0f : x;
}

// A level in dB as a linear gain; -100 dB and below count as silence.
inline float decibelsToGainOrZero (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
}

// A linear level in dB, floored at -100 dB (silence and NaN included).
inline float gainToDecibelsOrFloor (float level) noexcept
{
    return level > 0.0f ? std::max (20.0f * std::log10 (level), -100.0f) : -100.0f;
}

// The plain value of a parameter, or the fallback when the store does not hold it.
inline float rawValue (juce::AudioProcessorValueTreeState& tree, juce::StringRef id, float fallback) noexcept
{
    if (auto* value = tree.getRawParameterValue (id))
        return value->load (std::memory_order_relaxed);
    return fallback;
}
} // namespace zu::dsp::dynamics
