#pragma once

#include <juce_core/juce_core.h>

#include "dsp/spectral/PowerOfTwoFft.h"

#include <array>
#include <atomic>

namespace zu::dsp
{
// Pre- and post-EQ spectra of one channel: windowed 2048-sample frames, 1024 bins in dB smoothed
// 0.3 new / 0.7 old. The audio thread only try-locks; a frame it cannot hand over is handed over
// with its next push, so the panel may see a spectrum one frame late but never a torn one.
class EqSpectrumAnalyser
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int frameSize = 1 << fftOrder;
    static constexpr int numBins = frameSize / 2;
    static constexpr float floorDb = -100.0f;

    // The parametric EQ uses the periodic Hann window (2048 in the denominator), the graphic EQ
    // the symmetric one (2047).
    enum class Window
    {
        periodicHann,
        symmetricHann
    };

    explicit EqSpectrumAnalyser (Window shape);

    // Zero captures, spectra at the floor, positions 0. Not while the audio thread pushes.
    void reset() noexcept;

    // Audio thread.
    void pushPre (const float* samples, int numSamples) noexcept { push (pre, samples, numSamples); }
    void pushPost (const float* samples, int numSamples) noexcept { push (post, samples, numSamples); }

    // Message thread: copy numBins values under the spectrum lock; test-and-clear the flags.
    void copyPreSpectrum (float* destination) const noexcept { copy (pre, destination); }
    void copyPostSpectrum (float* destination) const noexcept { copy (post, destination); }
    bool hasNewPreSpectrum() const noexcept { return pre.hasNew.load(); }
    bool hasNewPostSpectrum() const noexcept { return post.hasNew.load(); }
    bool clearNewPreSpectrum() noexcept { return pre.hasNew.exchange (false); }
    bool clearNewPostSpectrum() noexcept { return post.hasNew.exchange (false); }

private:
    struct Capture
    {
        std::array<float, frameSize> frame {};
        std::array<float, numBins> smoothed {}; // audio thread only
        std::array<float, numBins> published {}; // under the lock
        int position = 0;
        bool handOverPending = false;
        std::atomic<bool> hasNew { false };
    };

    void push (Capture& capture, const float* samples, int numSamples) noexcept;
    void analyse (Capture& capture) noexcept;
    void handOver (Capture& capture) noexcept;
    void copy (const Capture& capture, float* destination) const noexcept;

    // Our own transform on preallocated arrays: JUCE's FFTW engine allocates inside its real
    // transform, which the audio thread must never do. The frame goes in as the real part.
    PowerOfTwoFft fft;
    std::array<float, frameSize> window {};
    alignas (32) std::array<float, frameSize> zeroImaginary {};
    alignas (32) std::array<float, frameSize> binRe {}, binIm {};
    Capture pre, post;
    mutable juce::SpinLock spectrumLock;
};
} // namespace zu::dsp
