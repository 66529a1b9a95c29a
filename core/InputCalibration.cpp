/*
 * Turns a run of block peaks into one gain value through shared atomics. start() arms them,
 * measure() raises the peak and counts samples, and finish() disarms and converts. The done flag
 * only signals: measuring goes on after it.
 */
#include "core/InputCalibration.h"

#include <juce_core/juce_core.h>

namespace zu::core
{
namespace
{
    int64_t learningLength (double sampleRate) noexcept
    {
        return (int64_t) (sampleRate * InputCalibration::learningSeconds);
    }
} // namespace

void InputCalibration::start() noexcept
{
    peak = 0.0f;
    done = false;
    sampleCount = 0;
    // Raised last, so that from idle no block is measured before the old peak and count are
    // cleared.
    active = true;
}

void InputCalibration::cancel() noexcept
{
    active = false;
    done = false;
}

void InputCalibration::measure (float blockPeak, int numSamples, double sampleRate) noexcept
{
    if (! active.load())
        return;

    auto current = peak.load();
    while (blockPeak > current && ! peak.compare_exchange_weak (current, blockPeak))
    {
    }
    const auto counted = sampleCount.fetch_add (numSamples, std::memory_order_relaxed) + numSamples;
    if (counted >= learningLength (sampleRate))
        done = true;
}

float InputCalibration::getProgress (double sampleRate) const noexcept
{
    const auto length = learningLength (sampleRate);
    if (! active.load() || length <= 0)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (float) sampleCount.load (std::memory_order_relaxed) / (float) length);
}

std::optional<float> InputCalibration::finish() noexcept
{
    const auto p = peak.load();
    active = false;
    done = false;
    if (! (p > 0.00001f))
        return std::nullopt;

    // A peak of 0.5 is about -6 dB, so a -3 dB target gives +3 dB; 0.001 is -60 dB, and its 57 dB
    // is held at 48.
    const auto peakDb = std::max (20.0f * std::log10 (p), -100.0f);
    return juce::jlimit (-48.0f, 48.0f, targetDb - peakDb);
}
} // namespace zu::core
