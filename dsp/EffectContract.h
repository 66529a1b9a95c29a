#pragma once

#include "dsp/EnableCrossfade.h"
#include "dsp/SignalGuards.h"

#include <atomic>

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
        if (metering && ! steps.meterScrubbedInput)
            SignalGuards::storePeak (inputPeak, left, right, numSamples);

        if (steps.scrubInput)
        {
            // Non-finite input would stay in a recursive state long after it passed.
            SignalGuards::scrubNonFinite (left, numSamples);
            if (right != nullptr)
                SignalGuards::scrubNonFinite (right, numSamples);
        }

        if (metering && steps.meterScrubbedInput)
            SignalGuards::storePeak (inputPeak, left, right, numSamples);

        body();

        if (metering)
            SignalGuards::storePeak (outputPeak, left, right, numSamples);
        enableCrossfade.endBlock (left, numSamples, right);
    }
};
} // namespace zu::dsp
