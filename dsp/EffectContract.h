#pragma once

#include "dsp/BlockScan.h"
#include "dsp/EnableCrossfade.h"
#include "dsp/SignalGuards.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zu::dsp
{
// What every effect publishes: its enable crossfade and its meters, so that a panel reads any
// effect's meters through one reference. Each effect keeps its own metering default.
struct EffectContract
{
    explicit EffectContract (bool meteredByDefault = false) noexcept
        : meteringEnabled (meteredByDefault) {}

    EnableCrossfade enableCrossfade;
    std::atomic<bool> meteringEnabled;
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };

    // Which of the shared block steps an effect wants around its own processing.
    struct BlockSteps
    {
        // Block peaks of the input and the output, while meteringEnabled is set.
        bool meterPeaks = true;
        // Non-finite input replaced by zeros, after the input peak and the dry copy.
        bool scrubInput = true;
        // Runs the body even when the crossfade has the effect switched off.
        bool runWhileOff = false;
        // The input peak is taken after the scrub, so a non-finite block still shows its finite part.
        bool meterScrubbedInput = false;
    };

    // For a block the effect does not run: its meters fall to nothing instead of holding the last
    // block it ran.
    void clearPeaks() noexcept
    {
        inputPeak.store (0.0f, std::memory_order_relaxed);
        outputPeak.store (0.0f, std::memory_order_relaxed);
    }

    // The per-block wrapper around an effect's processing: enable crossfade, metering and
    // non-finite scrub. right is null for mono; body() processes the block in place.
    template <typename Body>
    void runBlock (float* left, float* right, int numSamples, BlockSteps steps, Body&& body) noexcept
    {
        if (! enableCrossfade.beginBlock (left, numSamples, right) && ! steps.runWhileOff)
        {
            clearPeaks();
            return;
        }

        const bool metering = steps.meterPeaks && meteringEnabled.load (std::memory_order_relaxed);
        if (steps.scrubInput)
        {
            // Non-finite input would stay in a recursive state long after it passed.
            if (metering)
                publishPeak (inputPeak, steps.meterScrubbedInput ? scrubBlock<true> (left, right, numSamples) : scrubBlock<false> (left, right, numSamples));
            else
                scrubBlock<false, false> (left, right, numSamples);
        }
        else if (metering)
        {
            publishPeak (inputPeak, blockPeakOf (left, right, numSamples));
        }

        body();

        if (metering)
            publishPeak (outputPeak, blockPeakOf (left, right, numSamples));
        enableCrossfade.endBlock (left, numSamples, right);
    }

private:
    static float blockPeakOf (const float* left, const float* right, int numSamples) noexcept
    {
        const auto peak = BlockScan::peak (left, numSamples);
        return right != nullptr ? std::max (peak, BlockScan::peak (right, numSamples)) : peak;
    }

    template <bool peakAfterScrub, bool withPeak = true>
    static float scrubBlock (float* left, float* right, int numSamples) noexcept
    {
        const auto peak = BlockScan::scrubWithPeak<withPeak, peakAfterScrub> (left, numSamples).peak;
        return right != nullptr ? std::max (peak, BlockScan::scrubWithPeak<withPeak, peakAfterScrub> (right, numSamples).peak) : peak;
    }

    // A non-finite peak leaves the meter as it was.
    static void publishPeak (std::atomic<float>& target, float peak) noexcept
    {
        if (std::isfinite (peak))
            target.store (peak, std::memory_order_relaxed);
    }
};
} // namespace zu::dsp
