#pragma once

#include <cstddef>
#include <vector>

namespace zu::dsp
{
// Complex FFT of a power-of-two size on split data (real parts and imaginary parts in separate
// arrays): radix-4 autosort (Stockham) stages that alternate between the output and a work array,
// so the result comes out in natural order without a bit-reversal pass. Unscaled both ways.
class PowerOfTwoFft
{
public:
    // Builds the twiddle tables; nothing is allocated by the transforms afterwards.
    void setSize (size_t newSize);
    size_t getSize() const noexcept { return size; }

    // Input and output must not overlap.
    void forward (const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept;
    void inverse (const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept;

private:
    template <bool isInverse>
    void run (const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept;

    size_t size = 0;
    // T[j] = exp(-2 pi i j / size) for j < 3 size / 4.
    std::vector<float> twiddleRe, twiddleIm;
    // The first stage's T[p], T[2p], T[3p] laid out contiguously so that it reads them four at a time.
    std::vector<float> firstStageTwiddles;
    std::vector<float> workRe, workIm;
};
} // namespace zu::dsp
