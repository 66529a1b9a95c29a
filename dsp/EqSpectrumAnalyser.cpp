/*
 * Collects samples into windowed frames, transforms each full frame and averages its level per bin
 * in dB. The path is push, analyse, handOver, then copy on the reader's side. The transform
 * buffers are shared by the pre and post captures, so both must be pushed from the same thread.
 */
#include "dsp/EqSpectrumAnalyser.h"

#include <algorithm>
#include <cmath>

namespace zu::dsp
{
EqSpectrumAnalyser::EqSpectrumAnalyser (Window shape)
{
    fft.setSize ((size_t) frameSize);
    // Dividing by 2048 puts the peak exactly on sample 1024; dividing by 2047 brings the last
    // sample back to zero.
    const auto denominator = shape == Window::periodicHann ? (double) frameSize : (double) (frameSize - 1);
    for (int n = 0; n < frameSize; ++n)
        window[(size_t) n] = (float) (0.5 * (1.0 - std::cos (juce::MathConstants<double>::twoPi * n / denominator)));
    reset();
}

void EqSpectrumAnalyser::reset() noexcept
{
    // Only the published arrays need the lock. The hasNew flags keep their value, so a reset does
    // not announce a spectrum.
    for (auto* capture : { &pre, &post })
    {
        capture->frame.fill (0.0f);
        capture->smoothed.fill (floorDb);
        capture->position = 0;
        capture->handOverPending = false;
        const juce::SpinLock::ScopedLockType lock (spectrumLock);
        capture->published.fill (floorDb);
    }
}

void EqSpectrumAnalyser::push (Capture& capture, const float* samples, int numSamples) noexcept
{
    if (capture.handOverPending)
        handOver (capture);

    auto pos = capture.position;
    for (int i = 0; i < numSamples; ++i)
    {
        // Windowing on the way in leaves the frame ready to transform once full. Frames do not
        // overlap: 512-sample blocks complete one every fourth push.
        capture.frame[(size_t) pos] = samples[i] * window[(size_t) pos];
        if (++pos == frameSize)
        {
            analyse (capture);
            pos = 0;
        }
    }
    capture.position = pos;
}

void EqSpectrumAnalyser::analyse (Capture& capture) noexcept
{
    fft.forward (capture.frame.data(), zeroImaginary.data(), binRe.data(), binIm.data());

    constexpr float scale = 2.0f / (float) frameSize;
    for (int k = 0; k < numBins; ++k)
    {
        const auto re = binRe[(size_t) k], im = binIm[(size_t) k];
        const auto m = scale * std::sqrt (re * re + im * im);
        // A non-finite frame (non-finite input) is left out rather than poisoning the average.
        const auto db = std::isfinite (m) ? 20.0f * std::log10 (std::max (m, 1.0e-10f)) : capture.smoothed[(size_t) k];
        // A bin at -100 dB fed a steady 0 dB moves to -70, then -49. Silence counts as -200 dB, so
        // the average can sink below floorDb.
        capture.smoothed[(size_t) k] = 0.3f * db + 0.7f * capture.smoothed[(size_t) k];
    }
    handOver (capture);
}

void EqSpectrumAnalyser::handOver (Capture& capture) noexcept
{
    const juce::SpinLock::ScopedTryLockType lock (spectrumLock);
    // On a failed try the average stays in smoothed, so a later hand-over publishes the newest
    // one.
    capture.handOverPending = ! lock.isLocked();
    if (capture.handOverPending)
        return;
    capture.published = capture.smoothed;
    // Set after the copy, so a reader that sees the flag finds at least this spectrum.
    capture.hasNew.store (true);
}

void EqSpectrumAnalyser::copy (const Capture& capture, float* destination) const noexcept
{
    const juce::SpinLock::ScopedLockType lock (spectrumLock);
    std::copy (capture.published.begin(), capture.published.end(), destination);
}
} // namespace zu::dsp
