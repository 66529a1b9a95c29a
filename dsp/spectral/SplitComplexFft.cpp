/*
 * Computes complex transforms of M = P * Q points by the Cooley-Tukey split: the input is dealt
 * into Q rows of P samples, a power-of-two transform runs on each row, and a last pass twiddles
 * the rows and joins them with Q-point butterflies. setSize factors the size, fills the tables and
 * writes the plan; forward and inverse walk the plan in one go, while the step methods let a
 * caller spread it over time. Both directions share the forward tables and conjugate them on use.
 * For Q > 1 the rows wait in member buffers between steps, so one object can carry only one
 * unfinished transform.
 */
#include "dsp/spectral/SplitComplexFft.h"

#include "dsp/spectral/FloatVector.h"

#include <cmath>
#include <numbers>
#include <type_traits>

#if ZU_FLOAT_VECTOR_WIDE
#include <immintrin.h>
#endif

namespace zu::dsp
{
namespace
{
    using simd::Float4;

#if ZU_FLOAT_VECTOR_WIDE
    // Every third value of `source` into three rows, eight values of each at a time: three loads,
    // then for each row two blends (lane l of a holds value l, of b 8 + l, of c 16 + l, and value
    // v belongs to row v % 3) and one permute into order.
    __attribute__ ((target ("avx2,fma"))) void deinterleaveThreeWide (const float* source, float* row0, float* row1, float* row2, size_t count) noexcept
    {
        // Row 0 as an example: masks 0x92 and 0x24 take lanes 1, 4, 7 of b and 2, 5 of c, so the
        // blended register reads 0 9 18 3 12 21 6 15. Picking its lanes 0 3 6 1 4 7 2 5 yields 0 3
        // 6 9 12 15 18 21. The other rows use the same three masks in rotation.
        const __m256i order0 = _mm256_setr_epi32 (0, 3, 6, 1, 4, 7, 2, 5);
        const __m256i order1 = _mm256_setr_epi32 (1, 4, 7, 2, 5, 0, 3, 6);
        const __m256i order2 = _mm256_setr_epi32 (2, 5, 0, 3, 6, 1, 4, 7);
        size_t k = 0;
        // A pass reads 24 source values, so k + 8 <= count keeps the third load inside the 3 *
        // count values. The count passed in is a power of two, so rows of eight or more leave
        // nothing for the scalar loop.
        for (; k + 8 <= count; k += 8)
        {
            const float* from = source + 3 * k;
            const __m256 a = _mm256_loadu_ps (from), b = _mm256_loadu_ps (from + 8), c = _mm256_loadu_ps (from + 16);
            _mm256_storeu_ps (row0 + k, _mm256_permutevar8x32_ps (_mm256_blend_ps (_mm256_blend_ps (a, b, 0x92), c, 0x24), order0));
            _mm256_storeu_ps (row1 + k, _mm256_permutevar8x32_ps (_mm256_blend_ps (_mm256_blend_ps (a, b, 0x24), c, 0x49), order1));
            _mm256_storeu_ps (row2 + k, _mm256_permutevar8x32_ps (_mm256_blend_ps (_mm256_blend_ps (a, b, 0x49), c, 0x92), order2));
        }
        for (; k < count; ++k)
        {
            row0[k] = source[3 * k];
            row1[k] = source[3 * k + 1];
            row2[k] = source[3 * k + 2];
        }
    }
#endif

    // Holds one complex value with T = float and four neighbouring ones with T = Float4, so each
    // butterfly is written once for both widths.
    template <typename T>
    struct LaneComplex
    {
        T re, im;
    };

    template <typename T>
    inline LaneComplex<T> operator+ (LaneComplex<T> a, LaneComplex<T> b) noexcept
    {
        return { a.re + b.re, a.im + b.im };
    }

    template <typename T>
    inline LaneComplex<T> operator- (LaneComplex<T> a, LaneComplex<T> b) noexcept
    {
        return { a.re - b.re, a.im - b.im };
    }

    template <typename T>
    inline LaneComplex<T> scaled (LaneComplex<T> a, float factor) noexcept
    {
        return { a.re * factor, a.im * factor };
    }

    // a - i*b for the forward sign, a + i*b for the inverse.
    template <bool isInverse, typename T>
    inline LaneComplex<T> minusIb (LaneComplex<T> a, LaneComplex<T> b) noexcept
    {
        // Multiplying by -i turns (re, im) into (im, -re), so this takes a swap and a sign but no
        // multiplication. Choosing the other sign conjugates the butterfly's roots, which together
        // with the conjugated twiddles makes the pass an inverse.
        if constexpr (isInverse)
            return { a.re - b.im, a.im + b.re };
        else
            return { a.re + b.im, a.im - b.re };
    }

    template <bool isInverse, typename T>
    inline LaneComplex<T> plusIb (LaneComplex<T> a, LaneComplex<T> b) noexcept
    {
        return minusIb<! isInverse> (a, b);
    }

    // The unnamed argument is a tag: its value is ignored and its type picks the scalar or the
    // four-lane overload, which is why loadComplex passes T {}.
    inline float loadLane (const float* source, float) noexcept { return *source; }
    inline Float4 loadLane (const float* source, Float4) noexcept { return simd::load (source, Float4 {}); }
    inline void storeLane (float* destination, float value) noexcept { *destination = value; }
    inline void storeLane (float* destination, Float4 value) noexcept { simd::store (destination, value); }

    template <typename T>
    inline LaneComplex<T> loadComplex (const float* re, const float* im, size_t index) noexcept
    {
        return { loadLane (re + index, T {}), loadLane (im + index, T {}) };
    }

    template <typename T>
    inline void storeComplex (float* re, float* im, size_t index, LaneComplex<T> value) noexcept
    {
        storeLane (re + index, value.re);
        storeLane (im + index, value.im);
    }

    // Loads out[q*P + k] and multiplies it by its twiddle (conjugated for the inverse).
    template <bool isInverse, typename T>
    inline LaneComplex<T> twiddled (const float* re, const float* im, const float* wRe, const float* wIm, size_t powerOfTwo, size_t q, size_t k) noexcept
    {
        const auto x = loadComplex<T> (re, im, q * powerOfTwo + k);
        // Row 0 would have twiddles of 1 and gets no table entries, so the table begins at row 1.
        // q must be at least 1, as q - 1 would wrap around for 0.
        auto w = loadComplex<T> (wRe, wIm, (q - 1) * powerOfTwo + k);
        if constexpr (isInverse)
            w.im = -w.im;
        return { x.re * w.re - x.im * w.im, x.re * w.im + x.im * w.re };
    }

    // Runs body (lane, k) for k = 0 .. count-1, four at a time where it can.
    template <typename Body>
    inline void forEachLane (size_t count, Body&& body) noexcept
    {
        // Called with P as the count: P = 1 or 2 runs wholly in the scalar loop, and from P = 4 on
        // the vector loop covers everything.
        const size_t vectorEnd = count - count % 4;
        size_t k = 0;
        for (; k < vectorEnd; k += 4)
            body (Float4 {}, k);
        for (; k < count; ++k)
            body (0.0f, k);
    }
} // namespace

// Rebuilds tables, buffers and plan, which may allocate; the transform methods here only use what
// was sized in this call. For 96 the loop halves five times to P = 32 and Q = 3, and the plan has
// five steps: deinterleave, segments at offsets 0, 32 and 64, combine.
void SplitComplexFft::setSize (size_t newSize)
{
    size = newSize;
    powerOfTwo = 1;
    oddFactor = size;
    // The test for zero ends the loop for size 0, which would otherwise count as even forever.
    while (oddFactor > 0 && oddFactor % 2 == 0)
    {
        powerOfTwo *= 2;
        oddFactor /= 2;
    }

    inner.setSize (powerOfTwo);
    steps.clear();

    // A pure power of two needs no rows: its single step goes straight from input to output, so
    // the row buffers and twiddles are emptied.
    if (oddFactor <= 1)
    {
        steps.push_back ({ StepKind::wholeTransform, 0 });
        tmpRe.clear();
        tmpIm.clear();
        twiddleRe.clear();
        twiddleIm.clear();
        return;
    }

    tmpRe.assign (size, 0.0f);
    tmpIm.assign (size, 0.0f);
    twiddleRe.assign ((oddFactor - 1) * powerOfTwo, 0.0f);
    twiddleIm.assign ((oddFactor - 1) * powerOfTwo, 0.0f);
    // k * q stays below M, so each angle lies within one turn. Every entry is computed afresh in
    // double and rounded once, which keeps errors from building up along the table.
    for (size_t q = 1; q < oddFactor; ++q)
    {
        for (size_t k = 0; k < powerOfTwo; ++k)
        {
            const double angle = -2.0 * std::numbers::pi * (double) (k * q) / (double) size;
            twiddleRe[(q - 1) * powerOfTwo + k] = (float) std::cos (angle);
            twiddleIm[(q - 1) * powerOfTwo + k] = (float) std::sin (angle);
        }
    }

    const bool generic = oddFactor != 3 && oddFactor != 5;
    rootRe.assign (generic ? oddFactor : 0, 0.0f);
    rootIm.assign (generic ? oddFactor : 0, 0.0f);
    workRe.assign (generic ? oddFactor : 0, 0.0f);
    workIm.assign (generic ? oddFactor : 0, 0.0f);
    for (size_t j = 0; j < rootRe.size(); ++j)
    {
        const double angle = -2.0 * std::numbers::pi * (double) j / (double) oddFactor;
        rootRe[j] = (float) std::cos (angle);
        rootIm[j] = (float) std::sin (angle);
    }

    // The order is binding. Segment q reads row q of the buffers that deinterleave filled and
    // writes outputs q * P to q * P + P - 1, where combine expects that row's spectrum.
    steps.push_back ({ StepKind::deinterleave, 0 });
    for (size_t q = 0; q < oddFactor; ++q)
        steps.push_back ({ StepKind::segment, q * powerOfTwo });
    steps.push_back ({ StepKind::combine, 0 });
}

// A transform is complete once steps 0 to getStepCount() - 1 have run in that order and all in the
// same direction. The step number indexes the plan without a range check.
void SplitComplexFft::forwardStep (size_t step, const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept
{
    runStep<false> (step, inRe, inIm, outRe, outIm);
}

void SplitComplexFft::inverseStep (size_t step, const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept
{
    runStep<true> (step, inRe, inIm, outRe, outIm);
}

void SplitComplexFft::forward (const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept
{
    for (size_t step = 0; step < steps.size(); ++step)
        runStep<false> (step, inRe, inIm, outRe, outIm);
}

void SplitComplexFft::inverse (const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept
{
    for (size_t step = 0; step < steps.size(); ++step)
        runStep<true> (step, inRe, inIm, outRe, outIm);
}

// Only the first step reads the caller's input; later segments work from the row buffers. Until
// combine has run, the output arrays hold separate row spectra rather than the result.
template <bool isInverse>
void SplitComplexFft::runStep (size_t step, const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept
{
    const auto& s = steps[step];
    switch (s.kind)
    {
        case StepKind::wholeTransform:
            isInverse ? inner.inverse (inRe, inIm, outRe, outIm) : inner.forward (inRe, inIm, outRe, outIm);
            break;
        case StepKind::deinterleave:
            deinterleave (inRe, inIm);
            break;
        case StepKind::segment:
            if constexpr (isInverse)
                inner.inverse (tmpRe.data() + s.offset, tmpIm.data() + s.offset, outRe + s.offset, outIm + s.offset);
            else
                inner.forward (tmpRe.data() + s.offset, tmpIm.data() + s.offset, outRe + s.offset, outIm + s.offset);
            break;
        case StepKind::combine:
            combine<isInverse> (outRe, outIm);
            break;
    }
}

void SplitComplexFft::deinterleave (const float* inRe, const float* inIm) noexcept
{
    // The factor arrives as a type: 3 and 5 become compile-time strides, 0 selects the run-time
    // value of oddFactor. Row r gathers inputs r, r + q, r + 2q and so on, so with q = 5 row 2
    // receives 2, 7, 12.
    const auto run = [this, inRe, inIm] (auto factor)
    {
        const size_t q = decltype (factor)::value == 0 ? oddFactor : decltype (factor)::value;
        for (size_t r = 0; r < q; ++r)
        {
            float* re = tmpRe.data() + r * powerOfTwo;
            float* im = tmpIm.data() + r * powerOfTwo;
            for (size_t k = 0; k < powerOfTwo; ++k)
            {
                re[k] = inRe[k * q + r];
                im[k] = inIm[k * q + r];
            }
        }
    };

#if ZU_FLOAT_VECTOR_WIDE
    // Asked at run time because the routine is compiled for AVX2 whatever processor the program
    // ends up on. Both routes copy the same values to the same places, so the choice affects speed
    // alone.
    if (oddFactor == 3 && simd::wideVectorsAvailable())
    {
        deinterleaveThreeWide (inRe, tmpRe.data(), tmpRe.data() + powerOfTwo, tmpRe.data() + 2 * powerOfTwo, powerOfTwo);
        deinterleaveThreeWide (inIm, tmpIm.data(), tmpIm.data() + powerOfTwo, tmpIm.data() + 2 * powerOfTwo, powerOfTwo);
        return;
    }
#endif

    // Fixed strides for the factors the STFT uses let the compiler unroll the gather.
    if (oddFactor == 3)
        run (std::integral_constant<size_t, 3> {});
    else if (oddFactor == 5)
        run (std::integral_constant<size_t, 5> {});
    else
        run (std::integral_constant<size_t, 0> {});
}

// Works in place: for a given k a pass touches only the outputs k, P + k, 2P + k and so on, and no
// other k uses them. Each variant must therefore load all Q inputs of a k before storing its first
// result.
template <bool isInverse>
void SplitComplexFft::combine (float* re, float* im) noexcept
{
    if (oddFactor == 3)
        combineRadix3<isInverse> (re, im);
    else if (oddFactor == 5)
        combineRadix5<isInverse> (re, im);
    else
        combineGeneric<isInverse> (re, im);
}

// Outputs 1 and 2 use conjugate roots, so they share x0 - sum / 2 and differ only in the sign of i
// times the scaled difference. With x1 = 1 and x0 = x2 = 0 after twiddling, the forward pass gives
// 1, -0.5 - 0.866i and -0.5 + 0.866i.
template <bool isInverse>
void SplitComplexFft::combineRadix3 (float* re, float* im) const noexcept
{
    constexpr float sin60 = 0.8660254f;
    const float* wRe = twiddleRe.data();
    const float* wIm = twiddleIm.data();
    const size_t p = powerOfTwo;

    forEachLane (p, [&] (auto lane, size_t k)
                 {
        using T = decltype (lane);
        const auto x0 = loadComplex<T> (re, im, k);
        const auto x1 = twiddled<isInverse, T> (re, im, wRe, wIm, p, 1, k);
        const auto x2 = twiddled<isInverse, T> (re, im, wRe, wIm, p, 2, k);
        const auto sum = x1 + x2;
        const auto difference = scaled (x1 - x2, sin60);
        const auto middle = x0 - scaled (sum, 0.5f);
        storeComplex (re, im, k, x0 + sum);
        storeComplex (re, im, p + k, minusIb<isInverse> (middle, difference));
        storeComplex (re, im, 2 * p + k, plusIb<isInverse> (middle, difference)); });
}

// Pairs input 1 with 4 and 2 with 3, whose roots are conjugates: the sums a then need only cosines
// and the differences b only sines. One (m, n) pair serves outputs 1 and 4, the other serves 2 and
// 3.
template <bool isInverse>
void SplitComplexFft::combineRadix5 (float* re, float* im) const noexcept
{
    constexpr float cos1 = 0.309017f, cos2 = -0.809017f, sin1 = 0.95105654f, sin2 = 0.58778524f;
    const float* wRe = twiddleRe.data();
    const float* wIm = twiddleIm.data();
    const size_t p = powerOfTwo;

    forEachLane (p, [&] (auto lane, size_t k)
                 {
        using T = decltype (lane);
        const auto x0 = loadComplex<T> (re, im, k);
        const auto x1 = twiddled<isInverse, T> (re, im, wRe, wIm, p, 1, k);
        const auto x2 = twiddled<isInverse, T> (re, im, wRe, wIm, p, 2, k);
        const auto x3 = twiddled<isInverse, T> (re, im, wRe, wIm, p, 3, k);
        const auto x4 = twiddled<isInverse, T> (re, im, wRe, wIm, p, 4, k);
        const auto a1 = x1 + x4, b1 = x1 - x4, a2 = x2 + x3, b2 = x2 - x3;
        const auto m1 = x0 + scaled (a1, cos1) + scaled (a2, cos2);
        const auto n1 = scaled (b1, sin1) + scaled (b2, sin2);
        // Output 2 doubles the angles: input 1 turns by 144 degrees and input 2 by 288, whose
        // cosine equals that of 72 while its sine is the negative. Hence the exchanged cosines
        // here and the minus in n2.
        const auto m2 = x0 + scaled (a1, cos2) + scaled (a2, cos1);
        const auto n2 = scaled (b1, sin2) - scaled (b2, sin1);
        storeComplex (re, im, k, x0 + a1 + a2);
        storeComplex (re, im, p + k, minusIb<isInverse> (m1, n1));
        storeComplex (re, im, 2 * p + k, minusIb<isInverse> (m2, n2));
        storeComplex (re, im, 3 * p + k, plusIb<isInverse> (m2, n2));
        storeComplex (re, im, 4 * p + k, plusIb<isInverse> (m1, n1)); });
}

// Sums all Q inputs for each of the Q outputs, so the work per k grows with the square of Q.
template <bool isInverse>
void SplitComplexFft::combineGeneric (float* re, float* im) noexcept
{
    const size_t p = powerOfTwo, q = oddFactor;
    const float sign = isInverse ? -1.0f : 1.0f;

    for (size_t k = 0; k < p; ++k)
    {
        // The inputs are copied out first because the output loop overwrites their places while
        // later outputs still need them.
        workRe[0] = re[k];
        workIm[0] = im[k];
        for (size_t r = 1; r < q; ++r)
        {
            const auto x = twiddled<isInverse, float> (re, im, twiddleRe.data(), twiddleIm.data(), p, r, k);
            workRe[r] = x.re;
            workIm[r] = x.im;
        }

        for (size_t s = 0; s < q; ++s)
        {
            float sumRe = 0.0f, sumIm = 0.0f;
            for (size_t r = 0; r < q; ++r)
            {
                // The roots repeat after Q, so the exponent r * s is reduced to a table index: for
                // Q = 7, r = 3, s = 5 it is 15 % 7 = 1.
                const size_t j = (r * s) % q;
                const float wr = rootRe[j], wi = sign * rootIm[j];
                sumRe += workRe[r] * wr - workIm[r] * wi;
                sumIm += workRe[r] * wi + workIm[r] * wr;
            }
            re[s * p + k] = sumRe;
            im[s * p + k] = sumIm;
        }
    }
}
} // namespace zu::dsp
