#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZU_BLOCK_SCAN_SSE2 1
#endif

namespace zu::dsp
{
// The per-block passes every effect pays around its own processing (block peaks for the meters,
// the non-finite scrub), four samples at a time. Each gives exactly what the sample-by-sample form
// in SignalGuards gives: peaks pass NaNs over and keep infinities, and the scrub writes +0.
struct BlockScan
{
    // The largest absolute sample; NaNs are passed over.
    static float peak (const float* samples, int numSamples) noexcept
    {
        int i = 0;
        float result = 0.0f;
#if ZU_BLOCK_SCAN_SSE2
        const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        // Two accumulators, so that the maxima do not wait on each other.
        auto a = _mm_setzero_ps(), b = _mm_setzero_ps();
        for (; i + 8 <= numSamples; i += 8)
        {
            // max (x, acc) gives acc when x is NaN.
            a = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (samples + i), magnitude), a);
            b = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (samples + i + 4), magnitude), b);
        }
        result = largestLane (_mm_max_ps (a, b));
#endif
        for (; i < numSamples; ++i)
            result = std::max (result, std::abs (samples[i]));
        return result;
    }

    // Replaces infinities and NaNs by +0; true when there was one.
    static bool scrub (float* samples, int numSamples) noexcept
    {
        return scrubWithPeak<false, false> (samples, numSamples).found;
    }

    struct Scrubbed
    {
        float peak;
        bool found;
    };

    // The scrub and the block peak in one pass: the peak of the samples as they came in
    // (peakAfterScrub false) or as the scrub leaves them.
    template <bool withPeak, bool peakAfterScrub>
    static Scrubbed scrubWithPeak (float* samples, int numSamples) noexcept
    {
        int i = 0;
        float peakValue = 0.0f;
        bool found = false;
#if ZU_BLOCK_SCAN_SSE2
        const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        auto acc = _mm_setzero_ps();
        auto anyBad = _mm_setzero_si128();
        for (; i + 4 <= numSamples; i += 4)
        {
            const auto x = _mm_loadu_ps (samples + i);
            const auto bad = nonFiniteLanes (x);
            const auto y = _mm_andnot_ps (_mm_castsi128_ps (bad), x);
            _mm_storeu_ps (samples + i, y);
            anyBad = _mm_or_si128 (anyBad, bad);
            if constexpr (withPeak)
                acc = _mm_max_ps (_mm_and_ps (peakAfterScrub ? y : x, magnitude), acc);
        }
        found = _mm_movemask_epi8 (anyBad) != 0;
        if constexpr (withPeak)
            peakValue = largestLane (acc);
#endif
        for (; i < numSamples; ++i)
        {
            const auto x = samples[i];
            const auto y = isNonFinite (x) ? 0.0f : x;
            found = found || isNonFinite (x);
            samples[i] = y;
            if constexpr (withPeak)
                peakValue = std::max (peakValue, std::abs (peakAfterScrub ? y : x));
        }
        return { peakValue, found };
    }

#if ZU_BLOCK_SCAN_SSE2
    // All ones in the lanes that hold an infinity or a NaN (the exponent bits, as isNonFinite).
    static __m128i nonFiniteLanes (__m128 x) noexcept
    {
        const auto exponent = _mm_set1_epi32 (0x7f800000);
        return _mm_cmpeq_epi32 (_mm_and_si128 (_mm_castps_si128 (x), exponent), exponent);
    }

    // The lanes with infinities and NaNs replaced by +0.
    static __m128 finiteOrZero (__m128 x) noexcept { return _mm_andnot_ps (_mm_castsi128_ps (nonFiniteLanes (x)), x); }
#endif

private:
    static bool isNonFinite (float sample) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &sample, sizeof (bits));
        return (bits & 0x7f800000u) == 0x7f800000u;
    }

#if ZU_BLOCK_SCAN_SSE2
    // The lanes hold no NaN, so the order of the maxima does not matter.
    static float largestLane (__m128 v) noexcept
    {
        v = _mm_max_ps (v, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 3, 2)));
        v = _mm_max_ps (v, _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)));
        return _mm_cvtss_f32 (v);
    }
#endif
};
} // namespace zu::dsp
