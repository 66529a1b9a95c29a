/*
 * Turns each audio block into figures an editor can poll: peak levels, a two-channel sample ring,
 * a pitch reading and a moving average of processing time. prepareReadings comes first, since it
 * gives the detector its sample rate and sets the block duration that the load percentage divides
 * by. Meters and ring samples pass through atomics, while pitch and timing are worked out in plain
 * members on the writing side and handed over through tryUpdate.
 */
#include "core/PublishedReadings.h"
#include "dsp/BlockScan.h"

namespace zu::core
{
PublishedReadings::PublishedReadings()
{
    for (auto& channel : scopeRing)
    {
        channel = std::make_unique<std::atomic<float>[]> ((size_t) scopeRingSize);
        for (int i = 0; i < scopeRingSize; ++i)
            channel[(size_t) i].store (0.0f, std::memory_order_relaxed);
    }
    tunerRing.clear();
}

void PublishedReadings::prepareReadings (double sampleRate, int maximumBlockSize)
{
    blockDurationMs = maximumBlockSize / sampleRate * 1000.0;
    pitchDetector.prepare (sampleRate, tunerWindow);
    tunerRingPosition = 0;
}

float PublishedReadings::blockPeak (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
        peak = std::max (peak, zu::dsp::BlockScan::peak (buffer.getReadPointer (ch), numSamples));
    return peak;
}

void PublishedReadings::updateMeter (std::atomic<float>& meter, float peak) noexcept
{
    const auto old = meter.load (std::memory_order_relaxed);
    // With 0.8 stored, a peak of 0.4 gives 0.76 + 0.02 = 0.78. The step is per call, whatever the
    // block length.
    meter.store (peak > old ? peak : 0.95f * old + 0.05f * peak, std::memory_order_relaxed);
}

void PublishedReadings::updateMeter (std::atomic<float>& meter, const juce::AudioBuffer<float>& buffer, int numIn, int numSamples) noexcept
{
    updateMeter (meter, blockPeak (buffer, numIn, numSamples));
}

void PublishedReadings::updateOutputMeter (const juce::AudioBuffer<float>& buffer, int numIn, int numSamples) noexcept
{
    const auto peak = blockPeak (buffer, numIn, numSamples);
    const auto old = outputLevel.load (std::memory_order_relaxed);
    // The factor is 0.95 per 64 samples, so 128 samples scale the old level by 0.9025, whether
    // they come as one block or two.
    const auto level = peak > old ? peak : old * std::pow (0.95f, (float) numSamples / 64.0f);
    outputLevel.store (std::min (level, 1.0f), std::memory_order_relaxed);
}

void PublishedReadings::feedTuner (const juce::AudioBuffer<float>& buffer, int numIn, int numSamples) noexcept
{
    if (! tunerActive.load() || numIn < 1)
        return;

    const auto* samples = buffer.getReadPointer (0);
    auto* ring = tunerRing.getWritePointer (0);
    for (int i = 0; i < numSamples; ++i)
    {
        ring[tunerRingPosition++] = samples[i];
        if (tunerRingPosition < tunerWindow)
            continue;

        tunerRingPosition = 0;
        pitchDetector.startDetection (ring, tunerWindow);
    }

    // The detection is spread over the blocks that fill the next window.
    if (pitchDetector.continueDetection (numSamples))
        tunerReading.tryUpdate ([&] (auto& reading)
                                { reading = noteAnalyzer.analyze (pitchDetector.detectedFrequency, pitchDetector.confidence); });
}

void PublishedReadings::writeScope (const juce::AudioBuffer<float>& buffer, int numIn, int numSamples) noexcept
{
    const auto* left = numIn >= 1 ? buffer.getReadPointer (0) : nullptr;
    // A mono input fills both channels; with no input, zeros are written and the position still
    // advances.
    const auto* right = numIn >= 2 ? buffer.getReadPointer (1) : left;
    int position = scopeWritePosition.load (std::memory_order_relaxed);
    for (int i = 0; i < numSamples; ++i)
    {
        scopeRing[0][(size_t) position].store (left != nullptr ? left[i] : 0.0f, std::memory_order_relaxed);
        scopeRing[1][(size_t) position].store (right != nullptr ? right[i] : 0.0f, std::memory_order_relaxed);
        position = (position + 1) % scopeRingSize;
    }
    // Stored after the samples with release order, so a reader that acquires this position also
    // sees the samples written before it.
    scopeWritePosition.store (position, std::memory_order_release);
}

void PublishedReadings::publishProcessingTime (int64_t startTicks) noexcept
{
    const auto ms = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks) * 1000.0;
    // The slot's old time leaves the sum as the new one enters, so no loop over the slots is
    // needed; unused slots hold 0.
    blockTimeSum = blockTimeSum - blockTimesMs[(size_t) blockTimeIndex] + ms;
    blockTimesMs[(size_t) blockTimeIndex] = ms;
    blockTimeIndex = (blockTimeIndex + 1) % (int) blockTimesMs.size();
    if (blockTimeIndex == 0)
        blockTimeRingFull = true;

    // Until the ring has wrapped, the index is also the number of blocks timed: after three blocks
    // the sum is divided by 3. The 30th block sets the index to 0 and the flag together, and the
    // divisor stays 30 from then on.
    const auto average = blockTimeRingFull ? blockTimeSum / (double) blockTimesMs.size()
                                           : (blockTimeIndex > 0 ? blockTimeSum / blockTimeIndex : 0.0);

    cpuLoadStats.tryUpdate (
        [&] (auto& stats)
        {
            stats.averageMs = average;
            if (blockDurationMs > 0.0)
                stats.averagePercent = (float) (average / blockDurationMs * 100.0);
        });
}

void PublishedReadings::readScopeSamples (float* left, float* right, int count) const
{
    count = juce::jlimit (0, scopeRingSize, count);
    const int write = scopeWritePosition.load (std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        // Adding the ring size keeps the dividend from going negative. With write at 10 and count
        // 100, the first index is 16294 and the last is 9, the newest sample.
        const auto index = (size_t) ((write + scopeRingSize + i - count) % scopeRingSize);
        left[i] = scopeRing[0][index].load (std::memory_order_relaxed);
        right[i] = scopeRing[1][index].load (std::memory_order_relaxed);
    }
}
} // namespace zu::core
