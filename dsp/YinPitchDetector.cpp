#include "dsp/YinPitchDetector.h"

#include <algorithm>
#include <cmath>

namespace zu::dsp
{
namespace
{
    // Lags computed side by side: each lag's sum still runs over j in index order, so the result is
    // the same as one lag at a time, but the compiler can keep the yinLanes in vector registers.
    constexpr int yinLanes = 16;
} // namespace

void YinPitchDetector::prepare (double newSampleRate, int newWindowSize)
{
    sampleRate = newSampleRate;
    windowSize = std::max (0, newWindowSize);
    halfWindow = windowSize / 2;
    difference.assign ((size_t) halfWindow, 0.0f);
    window.assign ((size_t) windowSize, 0.0f);
    pending = false;
    resultReady = false;
    restartScan();
}

void YinPitchDetector::restartScan() noexcept
{
    nextLag = 0;
    normalisedLags = 0;
    scannedLags = 0;
    runningSum = 0.0f;
    dipLag = -1;
}

void YinPitchDetector::computeDifferences (const float* x, int firstLag, int endLag) noexcept
{
    const int n = halfWindow;
    int t = firstLag;
    for (; t + yinLanes <= endLag; t += yinLanes)
    {
        float sums[yinLanes] = {};
        for (int j = 0; j < n; ++j)
        {
            const float xj = x[j];
            const float* shifted = x + j + t;
            for (int k = 0; k < yinLanes; ++k)
            {
                const float diff = xj - shifted[k];
                sums[k] += diff * diff;
            }
        }
        std::copy_n (sums, yinLanes, difference.data() + t);
    }

    for (; t < endLag; ++t)
    {
        float sum = 0.0f;
        for (int j = 0; j < n; ++j)
        {
            const float diff = x[j] - x[j + t];
            sum += diff * diff;
        }
        difference[(size_t) t] = sum;
    }
}

// Normalises the lags computed so far (cumulative mean normalised difference) and looks for the
// first dip below the threshold. Since d'(t) needs only d(1..t), the search can end as soon as
// the dip's bottom is known, with the same result as a search over every lag.
bool YinPitchDetector::scanComputedLags() noexcept
{
    const int n = halfWindow;
    auto* d = difference.data();
    for (; normalisedLags < nextLag; ++normalisedLags)
    {
        const int t = normalisedLags;
        if (t == 0)
        {
            d[0] = 1.0f;
            continue;
        }
        runningSum += d[t];
        d[t] = runningSum > 0.0f ? d[t] * (float) t / runningSum : d[t];
    }

    if (dipLag < 0)
    {
        for (int t = std::max (2, scannedLags); t < nextLag; ++t)
        {
            if (d[t] < threshold)
            {
                dipLag = t;
                break;
            }
        }
        scannedLags = nextLag;
    }

    if (dipLag >= 0)
    {
        while (dipLag + 1 < nextLag && d[dipLag] > d[dipLag + 1])
            ++dipLag;
        // The bottom is known once the next lag is computed and no lower, or at the last lag.
        return dipLag + 1 >= n || dipLag + 1 < nextLag;
    }
    return nextLag >= n;
}

// The threshold dip (or the fallback minimum) refined by a parabola; sets `confidence` and
// returns the frequency, 0 when none is found.
float YinPitchDetector::finishDetection() noexcept
{
    const int n = halfWindow;
    const auto* d = difference.data();
    int lag = dipLag;
    if (lag < 0)
    {
        const auto* smallest = std::min_element (d + 2, d + n);
        if (*smallest < 2.0f * threshold)
            lag = (int) (smallest - d);
    }

    if (lag < 0)
    {
        confidence = 0.0f;
        return 0.0f;
    }

    auto refined = (float) lag;
    if (lag > 0 && lag < n - 1)
    {
        const float a = d[lag + 1], b = d[lag - 1];
        const float e = 2.0f * (2.0f * d[lag] - a - b);
        if (std::abs (e) >= 1.0e-9f)
            refined = (float) lag + (a - b) / e;
    }

    confidence = std::clamp (1.0f - d[lag], 0.0f, 1.0f);
    return (float) sampleRate / refined;
}

bool YinPitchDetector::advance (const float* x, int numLags) noexcept
{
    const auto end = std::min (halfWindow, nextLag + numLags);
    computeDifferences (x, nextLag, end);
    nextLag = end;
    return scanComputedLags();
}

bool YinPitchDetector::canDetect (const float* samples, int count) const noexcept
{
    return samples != nullptr && count >= windowSize && halfWindow >= 3 && (int) difference.size() >= halfWindow
           && (int) window.size() >= windowSize;
}

float YinPitchDetector::detectPitch (const float* samples, int count) noexcept
{
    if (! canDetect (samples, count))
    {
        confidence = 0.0f;
        return 0.0f;
    }

    restartScan();
    while (! advance (samples, 4 * yinLanes))
    {
    }
    return finishDetection();
}

void YinPitchDetector::complete() noexcept
{
    detectedFrequency = finishDetection();
    pending = false;
    resultReady = true;
}

void YinPitchDetector::startDetection (const float* samples, int count) noexcept
{
    if (pending)
    {
        while (! advance (window.data(), halfWindow))
        {
        }
        complete();
    }

    if (! canDetect (samples, count))
    {
        confidence = 0.0f;
        detectedFrequency = 0.0f;
        resultReady = true;
        return;
    }

    std::copy_n (samples, windowSize, window.data());
    restartScan();
    pending = true;
}

bool YinPitchDetector::continueDetection (int numSamples) noexcept
{
    if (pending)
    {
        // Twice the share a block's length pays for, in whole yinLanes, so a window is done well
        // before the next one is full whatever the block sizes.
        const auto share = (int) (((long long) std::max (numSamples, 1) * halfWindow + windowSize - 1) / windowSize);
        if (advance (window.data(), ((2 * share + yinLanes - 1) / yinLanes) * yinLanes))
            complete();
    }

    const bool ready = resultReady;
    resultReady = false;
    return ready;
}
} // namespace zu::dsp
