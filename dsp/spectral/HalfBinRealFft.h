#pragma once

#include "dsp/spectral/SplitComplexFft.h"

#include <complex>
#include <cstddef>
#include <vector>

namespace zu::dsp
{
// Real FFT of N samples (N a multiple of 4) onto N/2 bins centred half a bin above the usual grid:
//   X[k] = sum x[n] exp(-2 pi i (k + 0.5) n / N),  y[n] = 2 Re sum X[k] exp(+2 pi i (k + 0.5) n / N).
// There is no DC and no Nyquist bin; inverse (forward (x)) = N x, and the inverse is anti-periodic
// (y[n + N] = -y[n]), which lets frames wrap around with a sign flip. Runs on an N/2-point complex FFT.
class HalfBinRealFft
{
public:
    void setSize (size_t newSize);
    size_t getSize() const noexcept { return size; }
    size_t getBands() const noexcept { return size / 2; }

    // Steps 0 .. getStepCount()-1 of one transform; running them all in a row is one transform.
    size_t getStepCount() const noexcept { return complexFft.getStepCount() + 2; }
    void forwardStep (size_t step, const float* input, std::complex<float>* spectrum) noexcept;
    void inverseStep (size_t step, const std::complex<float>* spectrum, float* output) noexcept;

    void forward (const float* input, std::complex<float>* spectrum) noexcept;
    void inverse (const std::complex<float>* spectrum, float* output) noexcept;

private:
    size_t size = 0;
    SplitComplexFft complexFft;
    std::vector<float> aRe, aIm, bRe, bIm;
    // Packing twiddles exp(i (-2 pi (k + 0.5) / N - pi / 2)), k = 0 .. N/4.
    std::vector<float> packRe, packIm;
    // Pre-twiddles exp(-2 pi i k / N), k = 0 .. N/2 - 1.
    std::vector<float> preRe, preIm;
};
} // namespace zu::dsp
