#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zu::dsp
{
// Small per-block guards the effects share: keeping non-finite input out of filter and delay
// states, and publishing block peaks for the panels' meters.
struct SignalGuards
{
    // Tests the exponent bits, so fast-math flags that fold std::isfinite away cannot break it.
    static bool isNonFinite (float sample) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &sample, sizeof (bits));
        return (bits & 0x7f800000u) == 0x7f800000u;
    }

    // Replaces infinities and NaNs by 0 so that they never reach a recursive state.
    static void scrubNonFinite (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            if (isNonFinite (samples[i]))
                samples[i] = 0.0f;
    }

    static float peakOf (const float* samples, int numSamples) noexcept
    {
        float peak = 0.0f;
        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, std::abs (samples[i]));
        return peak;
    }

    // Stores the largest absolute sample of one or two channels, unless it is not finite.
    static void storePeak (std::atomic<float>& target, const float* left, const float* right, int numSamples) noexcept
    {
        auto peak = peakOf (left, numSamples);
        if (right != nullptr)
            peak = std::max (peak, peakOf (right, numSamples));
        if (std::isfinite (peak))
            target.store (peak, std::memory_order_relaxed);
    }
};
} // namespace zu::dsp
