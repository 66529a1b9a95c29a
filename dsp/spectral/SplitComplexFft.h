#pragma once

#include "dsp/spectral/PowerOfTwoFft.h"

#include <cstddef>
#include <vector>

namespace zu::dsp
{
// Complex FFT of any size M = P * Q (P a power of two, Q odd) on split data, as a plan of steps:
// for Q > 1 a deinterleave, Q power-of-two transforms and one twiddle-and-combine pass of radix Q
// (dedicated code for 3 and 5, a direct DFT otherwise). Unscaled both ways, natural order.
class SplitComplexFft
{
public:
    void setSize (size_t newSize);
    size_t getSize() const noexcept { return size; }
    size_t getStepCount() const noexcept { return steps.size(); }

    // Runs one plan step; every step of a transform takes the same input and output arrays, which
    // must not overlap.
    void forwardStep (size_t step, const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept;
    void inverseStep (size_t step, const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept;

    void forward (const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept;
    void inverse (const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept;

private:
    enum class StepKind
    {
        wholeTransform,
        deinterleave,
        segment,
        combine
    };

    struct Step
    {
        StepKind kind;
        size_t offset;
    };

    template <bool isInverse>
    void runStep (size_t step, const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept;

    void deinterleave (const float* inRe, const float* inIm) noexcept;

    template <bool isInverse>
    void combine (float* re, float* im) noexcept;

    template <bool isInverse>
    void combineRadix3 (float* re, float* im) const noexcept;

    template <bool isInverse>
    void combineRadix5 (float* re, float* im) const noexcept;

    template <bool isInverse>
    void combineGeneric (float* re, float* im) noexcept;

    size_t size = 0, powerOfTwo = 1, oddFactor = 1;
    std::vector<float> tmpRe, tmpIm;
    // W[(q - 1) * P + k] = exp(-2 pi i k q / M) for q = 1 .. Q-1.
    std::vector<float> twiddleRe, twiddleIm;
    // Only for odd factors other than 3 and 5: the Q roots exp(-2 pi i j / Q) and a Q-value work array.
    std::vector<float> rootRe, rootIm, workRe, workIm;
    std::vector<Step> steps;
    PowerOfTwoFft inner;
};
} // namespace zu::dsp
