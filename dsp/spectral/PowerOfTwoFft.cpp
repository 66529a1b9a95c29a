/*
 * Computes complex FFTs on split data from tables that setSize must build beforehand. Both
 * directions go through run, which handles sizes 0 and 1 itself and hands larger ones, bundled as
 * StageTables, to transform, where the processor decides between four-lane and eight-lane stages.
 * The work arrays belong to the object and serve both directions, so it can run one transform at a
 * time.
 */
#include "dsp/spectral/PowerOfTwoFft.h"

#include "dsp/spectral/FloatVector.h"

#include <cmath>
#include <numbers>

namespace zu::dsp
{
namespace
{

    // Everything one transform reads besides its input and output.
    struct StageTables
    {
        size_t size;
        const float* twiddleRe;
        const float* twiddleIm;
        const float* firstStage;
        float* workRe;
        float* workIm;
    };

    // A leftover factor of 2 counts as a stage of its own: 16 goes 16, 4 and gives 2, while 8 goes
    // 8, 2 and also gives 2.
    int countStages (size_t size) noexcept
    {
        int stages = 0;
        for (size_t length = size; length > 1; length /= 4)
            ++stages;
        return stages;
    }

    namespace narrow
    {
        using Vector = simd::Float4;
#include "dsp/spectral/PowerOfTwoFftStages.inl"
    } // namespace narrow

#if ZU_FLOAT_VECTOR_WIDE
#pragma GCC push_options
#pragma GCC target("avx2,fma")
    namespace wide
    {
        using Vector = simd::Float8;
#include "dsp/spectral/PowerOfTwoFftStages.inl"
    } // namespace wide
#pragma GCC pop_options
#endif

    // The tables hold the forward sign only; the direction reaches the stages as a template
    // argument.
    template <bool isInverse>
    void transform (const StageTables& t, const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept
    {
#if ZU_FLOAT_VECTOR_WIDE
        if (simd::wideVectorsAvailable())
        {
            wide::runStages<isInverse> (t, inRe, inIm, outRe, outIm);
            return;
        }
#endif
        narrow::runStages<isInverse> (t, inRe, inIm, outRe, outIm);
    }
} // namespace

void PowerOfTwoFft::setSize (size_t newSize)
{
    size = newSize;
    const auto tableSize = 3 * size / 4;
    twiddleRe.assign (tableSize, 0.0f);
    twiddleIm.assign (tableSize, 0.0f);
    for (size_t j = 0; j < tableSize; ++j)
    {
        const double angle = -2.0 * std::numbers::pi * (double) j / (double) size;
        twiddleRe[j] = (float) std::cos (angle);
        twiddleIm[j] = (float) std::sin (angle);
    }

    const auto quarter = size / 4;
    // Six rows of size / 4 values, real then imaginary for k = 1, 2, 3. With size 16, k = 2 and p
    // = 3 put T[6] at 11 and 15; the highest index read is 9, inside the table's 12.
    firstStageTwiddles.assign (6 * quarter, 0.0f);
    for (size_t p = 0; p < quarter; ++p)
    {
        for (size_t k = 1; k <= 3; ++k)
        {
            firstStageTwiddles[(2 * k - 2) * quarter + p] = twiddleRe[k * p];
            firstStageTwiddles[(2 * k - 1) * quarter + p] = twiddleIm[k * p];
        }
    }

    workRe.assign (size, 0.0f);
    workIm.assign (size, 0.0f);
}

void PowerOfTwoFft::forward (const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept
{
    run<false> (inRe, inIm, outRe, outIm);
}

void PowerOfTwoFft::inverse (const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept
{
    run<true> (inRe, inIm, outRe, outIm);
}

template <bool isInverse>
void PowerOfTwoFft::run (const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept
{
    // A one-point transform is the identity, and the twiddle tables are empty at these sizes.
    if (size <= 1)
    {
        if (size == 1)
        {
            outRe[0] = inRe[0];
            outIm[0] = inIm[0];
        }
        return;
    }

    const StageTables t { size, twiddleRe.data(), twiddleIm.data(), firstStageTwiddles.data(), workRe.data(), workIm.data() };
    transform<isInverse> (t, inRe, inIm, outRe, outIm);
}
} // namespace zu::dsp
