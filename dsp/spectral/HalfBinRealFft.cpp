/*
 * Turns N real samples into N/2 complex bins and back through an N/2-point complex FFT. setSize
 * must run first, as it builds the twiddles and the work arrays. A transform is then a series of
 * steps: the first fills the a arrays from the caller's data, the middle ones take a to b through
 * the complex FFT, and the last writes the caller's result from b. Both directions share these
 * arrays, so one transform must finish before another starts on the same object.
 */
#include "dsp/spectral/HalfBinRealFft.h"

#include "dsp/spectral/FloatVector.h"

#include <cmath>
#include <numbers>

namespace zu::dsp
{
namespace
{

    // Borrowed pointers, gathered anew for each step because setSize can move the vectors'
    // storage.
    struct PassTables
    {
        size_t half;
        const float* packRe;
        const float* packIm;
        const float* preRe;
        const float* preIm;
    };

    namespace narrow
    {
        using Vector = simd::Float4;
#include "dsp/spectral/HalfBinRealFftPasses.inl"
    } // namespace narrow

#if ZU_FLOAT_VECTOR_WIDE
#pragma GCC push_options
#pragma GCC target("avx2,fma")
    namespace wide
    {
        using Vector = simd::Float8;
#include "dsp/spectral/HalfBinRealFftPasses.inl"
    } // namespace wide
#pragma GCC pop_options
#endif

    // The build of the passes that this processor runs, chosen once.
    struct Passes
    {
        // The narrow build sets the types, so the wide functions need the same signatures for
        // widePasses to compile.
        decltype (&narrow::preTwiddle) preTwiddle;
        decltype (&narrow::unpack) unpack;
        decltype (&narrow::pack) pack;
        decltype (&narrow::postTwiddle) postTwiddle;
    };

    constexpr Passes narrowPasses { narrow::preTwiddle, narrow::unpack, narrow::pack, narrow::postTwiddle };
#if ZU_FLOAT_VECTOR_WIDE
    constexpr Passes widePasses { wide::preTwiddle, wide::unpack, wide::pack, wide::postTwiddle };
#endif

    const Passes& selectedPasses() noexcept
    {
#if ZU_FLOAT_VECTOR_WIDE
        if (simd::wideVectorsAvailable())
            return widePasses;
#endif
        return narrowPasses;
    }
} // namespace

void HalfBinRealFft::setSize (size_t newSize)
{
    size = newSize;
    const size_t half = size / 2;
    complexFft.setSize (half);

    for (auto* buffer : { &aRe, &aIm, &bRe, &bIm })
        buffer->assign (half, 0.0f);

    // k runs up to N/4 inclusive, hence the extra entry: N = 16 gives 5, the first at -pi/16 -
    // pi/2 = -9 pi/16.
    packRe.assign (half / 2 + 1, 0.0f);
    packIm.assign (half / 2 + 1, 0.0f);
    for (size_t k = 0; k < packRe.size(); ++k)
    {
        const double angle = -2.0 * std::numbers::pi * ((double) k + 0.5) / (double) size - 0.5 * std::numbers::pi;
        packRe[k] = (float) std::cos (angle);
        packIm[k] = (float) std::sin (angle);
    }

    preRe.assign (half, 0.0f);
    preIm.assign (half, 0.0f);
    for (size_t k = 0; k < half; ++k)
    {
        // Each angle comes from k itself in double precision, so rounding does not build up along
        // the table.
        const double angle = -2.0 * std::numbers::pi * (double) k / (double) size;
        preRe[k] = (float) std::cos (angle);
        preIm[k] = (float) std::sin (angle);
    }
}

void HalfBinRealFft::forwardStep (size_t step, const float* input, std::complex<float>* spectrum) noexcept
{
    const PassTables t { size / 2, packRe.data(), packIm.data(), preRe.data(), preIm.data() };
    const size_t complexSteps = complexFft.getStepCount();

    if (step == 0)
    {
        selectedPasses().preTwiddle (t, input, aRe.data(), aIm.data());
    }
    else if (step <= complexSteps)
    {
        // The complex FFT counts its own steps from 0: if it has 3, steps 1 to 3 here become its 0
        // to 2, and step 4 unpacks.
        complexFft.forwardStep (step - 1, aRe.data(), aIm.data(), bRe.data(), bIm.data());
    }
    else
    {
        selectedPasses().unpack (t, bRe.data(), bIm.data(), reinterpret_cast<float*> (spectrum));
    }
}

// The spectrum is read in step 0 alone, and the output stays untouched until the last step.
void HalfBinRealFft::inverseStep (size_t step, const std::complex<float>* spectrum, float* output) noexcept
{
    const PassTables t { size / 2, packRe.data(), packIm.data(), preRe.data(), preIm.data() };
    const size_t complexSteps = complexFft.getStepCount();

    if (step == 0)
    {
        selectedPasses().pack (t, reinterpret_cast<const float*> (spectrum), aRe.data(), aIm.data());
    }
    else if (step <= complexSteps)
    {
        complexFft.inverseStep (step - 1, aRe.data(), aIm.data(), bRe.data(), bIm.data());
    }
    else
    {
        selectedPasses().postTwiddle (t, bRe.data(), bIm.data(), output);
    }
}

void HalfBinRealFft::forward (const float* input, std::complex<float>* spectrum) noexcept
{
    for (size_t step = 0; step < getStepCount(); ++step)
        forwardStep (step, input, spectrum);
}

void HalfBinRealFft::inverse (const std::complex<float>* spectrum, float* output) noexcept
{
    for (size_t step = 0; step < getStepCount(); ++step)
        inverseStep (step, spectrum, output);
}
} // namespace zu::dsp
