#include "dsp/YinPitchDetector.h"

#include <algorithm>
#include <cmath>

namespace zu::dsp
{
namespace
{
    // Lags computed side by side: each lag's sum still runs over j in index order, so the result is
    // the same as one lag at a time, but the compiler can keep the lanes in vector registers.
    constexpr int lanes = 16;
} // namespace

void YinPitchDetector::prepare (double newSampleRate, int newWindowSize)
{
    sampleRate = newSampleRate;
    windowSize = std::max (0, newWindowSize);
    halfWindow = windowSize / 2;
    difference.assign ((size_t) halfWindow, 0.0f);
    window.assign ((size_t) windowSize, 0.0f);
    nextLag = 0;
    pending = false;
    resultReady = false;
}

void YinPitchDetector::computeDifferences (const float* x, int firstLag, int endLag) noexcept
{
    const int n = halfWindow;
    int t = firstLag;
    for (; t + lanes <= endLag; t += lanes)
    {
        float sums[lanes] = {};
        for (int j = 0; j < n; ++j)
        {
            const float xj = x[j];
            const float* shifted = x + j + t;
            for (int k = 0; k < lanes; ++k)
            {
                const float diff = xj - shifted[k];
                sums[k] += diff * diff;
            }
        }
        std::copy_n (sums, lanes, difference.data() + t);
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

// Cumulative mean normalisation, absolute threshold and parabolic refinement over the
// difference function; sets `confidence` and returns the frequency (0 when none is found).
float YinPitchDetector::finishDetection() noexcept
{
    const int n = halfWindow;
    auto* d = difference.data();
    d[0] = 1.0f;
    float runningSum = 0.0f;
    for (int t = 1; t < n; ++t)
    {
        runningSum += d[t];
        d[t] = runningSum > 0.0f ? d[t] * (float) t / runningSum : d[t];
    }

    int lag = -1;
    for (int t = 2; t < n; ++t)
    {
        if (d[t] < threshold)
        {
            lag = t;
            while (lag + 1 < n && d[lag] > d[lag + 1])
                ++lag;
            break;
        }
    }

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

float YinPitchDetector::detectPitch (const float* samples, int count) noexcept
{
    if (samples == nullptr || count < windowSize || halfWindow < 3 || (int) difference.size() < halfWindow)
    {
        confidence = 0.0f;
        return 0.0f;
    }

    computeDifferences (samples, 0, halfWindow);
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
        computeDifferences (window.data(), nextLag, halfWindow);
        complete();
    }

    if (samples == nullptr || count < windowSize || halfWindow < 3 || (int) window.size() < windowSize)
    {
        confidence = 0.0f;
        detectedFrequency = 0.0f;
        resultReady = true;
        return;
    }

    std::copy_n (samples, windowSize, window.data());
    nextLag = 0;
    pending = true;
}

bool YinPitchDetector::continueDetection (int numSamples) noexcept
{
    if (pending && windowSize > 0)
    {
        // Twice the share a block's length pays for, in whole lanes, so a window is done well
        // before the next one is full whatever the block sizes.
        const auto share = (int) (((long long) std::max (numSamples, 1) * halfWindow + windowSize - 1) / windowSize);
        const auto lags = ((2 * share + lanes - 1) / lanes) * lanes;
        const auto end = std::min (halfWindow, nextLag + lags);
        computeDifferences (window.data(), nextLag, end);
        nextLag = end;
        if (nextLag >= halfWindow)
            complete();
    }

    const bool ready = resultReady;
    resultReady = false;
    return ready;
}
} // namespace zu::dsp
