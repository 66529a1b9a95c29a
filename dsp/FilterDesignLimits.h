#pragma once

#include <algorithm>

namespace zu::dsp
{
// The highest share of the rate any filter is designed for: at Nyquist and above the bilinear designs
// fold over and put poles outside the unit circle, which low host rates (8 kHz) reach.
inline constexpr double highestDesignShare = 0.49;

// A frequency the rate cannot carry is designed at the highest share instead; the parameter that
// asked for it keeps its value.
inline float belowNyquist (float frequency, double sampleRate) noexcept
{
    return std::min (frequency, (float) (sampleRate * highestDesignShare));
}
} // namespace zu::dsp
