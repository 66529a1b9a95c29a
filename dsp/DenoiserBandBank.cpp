#include "dsp/DenoiserBandBank.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZU_DENOISER_SSE2 1
#else
#define ZU_DENOISER_SSE2 0
#endif

namespace zu::dsp
{
namespace
{
    // log2 (m) = 2/ln2 x atanh (t) with t = (m - 1) / (m + 1): odd series coefficients up to t^9.
    constexpr float log2Series1 = 2.88539008f, log2Series3 = 0.961796694f, log2Series5 = 0.577078016f;
    constexpr float log2Series7 = 0.412198583f, log2Series9 = 0.320598898f;
    constexpr float sqrtTwo = 1.41421356f;
    constexpr float lnTwo = 0.693147181f;
    // The exponent below which x^power counts as 0: 2^-127 has an all-zero bit pattern.
    constexpr float lowestExponent = -127.0f;
    constexpr float snapLevel = 1.0e-8f;

    // The mantissa is centred on 1 ([sqrt(1/2), sqrt(2))) so the series converges within 1e-7.
    inline float fastLog2 (float x) noexcept
    {
        const auto bits = std::bit_cast<uint32_t> (x);
        auto exponent = (float) ((int) ((bits >> 23) & 0xffu) - 127);
        auto mantissa = std::bit_cast<float> ((bits & 0x007fffffu) | 0x3f800000u);
        if (mantissa > sqrtTwo)
        {
            mantissa *= 0.5f;
            exponent += 1.0f;
        }

        const auto t = (mantissa - 1.0f) / (mantissa + 1.0f);
        const auto t2 = t * t;
        return exponent + t * (log2Series1 + t2 * (log2Series3 + t2 * (log2Series5 + t2 * (log2Series7 + t2 * log2Series9))));
    }

    // e^z for |z| <= ln2 / 2, Taylor to z^7.
    inline float expAroundZero (float z) noexcept
    {
        return 1.0f + z * (1.0f + z * (0.5f + z * (1.0f / 6.0f + z * (1.0f / 24.0f + z * (1.0f / 120.0f + z * (1.0f / 720.0f + z * (1.0f / 5040.0f)))))));
    }

    // 2^y for y in [-127, 0]: the integer part goes into the exponent bits, the fraction through the
    // series around its middle.
    inline float fastExp2 (float y) noexcept
    {
        auto whole = (float) (int) y;
        if (whole > y)
            whole -= 1.0f;

        const auto p = expAroundZero ((y - whole - 0.5f) * lnTwo);
        const auto scale = std::bit_cast<float> ((uint32_t) ((int) whole + 127) << 23);
        return p * sqrtTwo * scale;
    }

#if ZU_DENOISER_SSE2
    // The same arithmetic four bands at a time.
    namespace lanes
    {
        inline __m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
        {
            return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
        }

        inline __m128 fastLog2 (__m128 x) noexcept
        {
            const auto one = _mm_set1_ps (1.0f);
            const auto bits = _mm_castps_si128 (x);
            const auto biased = _mm_and_si128 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (0xff));
            auto exponent = _mm_cvtepi32_ps (_mm_sub_epi32 (biased, _mm_set1_epi32 (127)));
            auto mantissa = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)),
                                                            _mm_set1_epi32 (0x3f800000)));
            const auto high = _mm_cmpgt_ps (mantissa, _mm_set1_ps (sqrtTwo));
            mantissa = select (high, _mm_mul_ps (mantissa, _mm_set1_ps (0.5f)), mantissa);
            exponent = _mm_add_ps (exponent, _mm_and_ps (high, one));

            const auto t = _mm_div_ps (_mm_sub_ps (mantissa, one), _mm_add_ps (mantissa, one));
            const auto t2 = _mm_mul_ps (t, t);
            auto series = _mm_add_ps (_mm_set1_ps (log2Series7), _mm_mul_ps (t2, _mm_set1_ps (log2Series9)));
            series = _mm_add_ps (_mm_set1_ps (log2Series5), _mm_mul_ps (t2, series));
            series = _mm_add_ps (_mm_set1_ps (log2Series3), _mm_mul_ps (t2, series));
            series = _mm_add_ps (_mm_set1_ps (log2Series1), _mm_mul_ps (t2, series));
            return _mm_add_ps (exponent, _mm_mul_ps (t, series));
        }

        inline __m128 expAroundZero (__m128 z) noexcept
        {
            const auto step = [z] (float c, __m128 p)
            { return _mm_add_ps (_mm_set1_ps (c), _mm_mul_ps (z, p)); };
            auto p = _mm_set1_ps (1.0f / 5040.0f);
            p = step (1.0f / 720.0f, p);
            p = step (1.0f / 120.0f, p);
            p = step (1.0f / 24.0f, p);
            p = step (1.0f / 6.0f, p);
            p = step (0.5f, p);
            p = step (1.0f, p);
            return step (1.0f, p);
        }

        inline __m128 fastExp2 (__m128 y) noexcept
        {
            auto whole = _mm_cvttps_epi32 (y);
            auto wholeFloat = _mm_cvtepi32_ps (whole);
            const auto roundedUp = _mm_cmpgt_ps (wholeFloat, y);
            whole = _mm_add_epi32 (whole, _mm_castps_si128 (roundedUp)); // adds -1 where truncation rounded up
            wholeFloat = _mm_sub_ps (wholeFloat, _mm_and_ps (roundedUp, _mm_set1_ps (1.0f)));

            const auto z = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (y, wholeFloat), _mm_set1_ps (0.5f)), _mm_set1_ps (lnTwo));
            const auto scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (whole, _mm_set1_epi32 (127)), 23));
            return _mm_mul_ps (_mm_mul_ps (expAroundZero (z), _mm_set1_ps (sqrtTwo)), scale);
        }

        inline __m128 powBelowOne (__m128 x, __m128 power) noexcept
        {
            // max returns its second operand for a NaN, so a NaN exponent lands on the silent end.
            auto y = _mm_max_ps (_mm_mul_ps (power, fastLog2 (x)), _mm_set1_ps (lowestExponent));
            y = _mm_min_ps (y, _mm_setzero_ps());
            return fastExp2 (y);
        }

        inline float sumOfLanes (__m128 v) noexcept
        {
            const auto pairs = _mm_add_ps (v, _mm_movehl_ps (v, v));
            return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, 1)));
        }
    } // namespace lanes
#endif
} // namespace

float DenoiserBandBank::powBelowOne (float x, float power) noexcept
{
    auto y = power * fastLog2 (x);
    y = y > lowestExponent ? y : lowestExponent; // also takes a NaN to the silent end
    y = std::min (y, 0.0f);
    return fastExp2 (y);
}

void DenoiserBandBank::setBandCoefficients (int band, const juce::IIRCoefficients& coefficients) noexcept
{
    // A band-pass has no b1 term: its b1 is exactly 0.
    const auto j = (size_t) band;
    b0[j] = coefficients.coefficients[0];
    b2[j] = coefficients.coefficients[2];
    a1[j] = coefficients.coefficients[3];
    a2[j] = coefficients.coefficients[4];
}

void DenoiserBandBank::clear() noexcept
{
    v1.fill (0.0f);
    v2.fill (0.0f);
    noiseFloor.fill (defaultNoiseFloor);
    bandGain.fill (0.0f);
    learnedPeak.fill (0.0f);
}

void DenoiserBandBank::clearLearnedPeaks() noexcept
{
    learnedPeak.fill (0.0f);
}

void DenoiserBandBank::adoptLearnedPeaks() noexcept
{
    for (size_t j = 0; j < (size_t) numBands; ++j)
        noiseFloor[j] = std::max (learnedPeak[j], minimumThreshold);
    learnedPeak.fill (0.0f);
}

#if ZU_DENOISER_SSE2
namespace
{
    struct FilterLanes
    {
        const float *b0, *b2, *a1, *a2;
        float *v1, *v2;

        __m128 step (size_t j, __m128 input) const noexcept
        {
            // Outputs within 1e-8 of zero are snapped to it, as juce::IIRFilter does on Intel.
            auto y = _mm_add_ps (_mm_mul_ps (_mm_load_ps (b0 + j), input), _mm_load_ps (v1 + j));
            const auto keep = _mm_or_ps (_mm_cmplt_ps (y, _mm_set1_ps (-snapLevel)), _mm_cmpgt_ps (y, _mm_set1_ps (snapLevel)));
            y = _mm_and_ps (y, keep);
            _mm_store_ps (v1 + j, _mm_sub_ps (_mm_load_ps (v2 + j), _mm_mul_ps (_mm_load_ps (a1 + j), y)));
            _mm_store_ps (v2 + j, _mm_sub_ps (_mm_mul_ps (_mm_load_ps (b2 + j), input), _mm_mul_ps (_mm_load_ps (a2 + j), y)));
            return y;
        }
    };

    // The gain law's settings in every lane.
    struct GainLanes
    {
        GainLanes (float factor, float power, float attackCoeff, float releaseCoeff) noexcept
            : scale (_mm_set1_ps (factor)), exponent (_mm_set1_ps (power)), attack (_mm_set1_ps (attackCoeff)), release (_mm_set1_ps (releaseCoeff)), smallest (_mm_set1_ps (DenoiserBandBank::minimumThreshold)), one (_mm_set1_ps (1.0f))
        {
        }

        __m128 scale, exponent, attack, release, smallest, one;
    };

    inline __m128 absolute (__m128 v) noexcept
    {
        return _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
    }
} // namespace

float DenoiserBandBank::denoise (float input, float factor, float power, float attackCoeff, float releaseCoeff) noexcept
{
    const FilterLanes filter { b0.data(), b2.data(), a1.data(), a2.data(), v1.data(), v2.data() };
    const auto in = _mm_set1_ps (input);
    const GainLanes law (factor, power, attackCoeff, releaseCoeff);
    const auto [scale, exponent, attack, release, smallest, one] = law;
    auto sum = _mm_setzero_ps();

    for (size_t j = 0; j < (size_t) numBands; j += 4)
    {
        const auto band = filter.step (j, in);
        const auto level = absolute (band);
        const auto threshold = _mm_mul_ps (scale, _mm_load_ps (noiseFloor.data() + j));
        const auto below = _mm_and_ps (_mm_cmpgt_ps (threshold, level), _mm_cmpgt_ps (threshold, smallest));
        const auto ratioToThreshold = _mm_min_ps (_mm_div_ps (level, _mm_max_ps (threshold, smallest)), one);
        const auto target = lanes::select (below, lanes::powBelowOne (ratioToThreshold, exponent), one);

        const auto gain = _mm_load_ps (bandGain.data() + j);
        const auto coeff = lanes::select (_mm_cmpgt_ps (target, gain), attack, release);
        const auto smoothed = _mm_add_ps (target, _mm_mul_ps (_mm_sub_ps (gain, target), coeff));
        _mm_store_ps (bandGain.data() + j, smoothed);
        sum = _mm_add_ps (sum, _mm_mul_ps (smoothed, band));
    }
    return lanes::sumOfLanes (sum);
}

// Eight bands to a compiler vector: AVX where the processor has it (a version chosen at load, without
// FMA, so that every product is rounded as in denoise), two SSE2 registers elsewhere.
#if defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__) && defined(__x86_64__) && defined(__linux__)
#define ZU_DENOISER_AVX2 1
#else
#define ZU_DENOISER_AVX2 0
#endif

// The eight-lane helpers are always inlined, so no eight-float value crosses a call in the SSE2
// version and the ABI note GCC gives for such returns (at the end of the file) does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
namespace
{
    // Aligned to 16 only: GCC for Windows cannot align the stack to 32 bytes (GCC bug 54412).
    typedef float Bands8 __attribute__ ((vector_size (32), aligned (16)));
    typedef int BandMask8 __attribute__ ((vector_size (32), aligned (16)));
    typedef float Bands4 __attribute__ ((vector_size (16)));

    template <typename V>
    [[gnu::always_inline]] inline V load8 (const float* p) noexcept
    {
        V v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    template <typename V>
    [[gnu::always_inline]] inline void store8 (float* p, V v) noexcept
    {
        std::memcpy (p, &v, sizeof (v));
    }

    [[gnu::always_inline]] inline Bands8 splat8 (float x) noexcept
    {
        return Bands8 {} + x;
    }

    [[gnu::always_inline]] inline Bands8 asBands (BandMask8 bits) noexcept
    {
        return (Bands8) bits;
    }

    [[gnu::always_inline]] inline Bands8 absolute8 (Bands8 v) noexcept
    {
        return asBands ((BandMask8) v & 0x7fffffff);
    }

    // a < b lane by lane. With SSE2 alone (wide false) the comparison is made four lanes at a time: GCC
    // takes a comparison of vectors wider than the machine's apart lane by lane, in branches.
    template <bool wide>
    [[gnu::always_inline]] inline BandMask8 lessThan (Bands8 a, Bands8 b) noexcept
    {
        if constexpr (wide)
        {
            return a < b;
        }
        else
        {
            typedef int BandMask4 __attribute__ ((vector_size (16)));
            Bands4 halves[4];
            std::memcpy (&halves[0], &a, sizeof (a));
            std::memcpy (&halves[2], &b, sizeof (b));
            const BandMask4 result[2] = { halves[0] < halves[2], halves[1] < halves[3] };
            BandMask8 mask;
            std::memcpy (&mask, result, sizeof (mask));
            return mask;
        }
    }

    // mask ? ifTrue : ifFalse lane by lane, in bit operations, for the same reason.
    [[gnu::always_inline]] inline Bands8 choose (BandMask8 mask, Bands8 ifTrue, Bands8 ifFalse) noexcept
    {
        return asBands ((mask & (BandMask8) ifTrue) | (~mask & (BandMask8) ifFalse));
    }

    [[gnu::always_inline]] inline bool anyLane (BandMask8 mask) noexcept
    {
        typedef long long Pairs4 __attribute__ ((vector_size (32), aligned (16)));
        const auto pairs = (Pairs4) mask;
        return (pairs[0] | pairs[1] | pairs[2] | pairs[3]) != 0;
    }

    // The power law's long chain of dependent steps runs on several groups of eight at once, each step
    // applied to every group before the next, so that the chains advance side by side.
    constexpr int powerBatch = 4;

    struct FloatPack
    {
        Bands8 v[powerBatch];
    };

    struct MaskPack
    {
        BandMask8 v[powerBatch];
    };

    template <typename T>
    concept BandPack = std::same_as<T, FloatPack> || std::same_as<T, MaskPack>;

    // The pack type for a result of one group's operation (for decltype).
    inline FloatPack packOf (Bands8) noexcept
    {
        return {};
    }

    inline MaskPack packOf (BandMask8) noexcept
    {
        return {};
    }

    template <typename Op, BandPack... Args>
    [[gnu::always_inline]] inline auto eachOf (Op op, const Args&... args) noexcept
    {
        decltype (packOf (op (args.v[0]...))) r;
#pragma GCC unroll 8
        for (int b = 0; b < powerBatch; ++b)
            r.v[b] = op (args.v[b]...);
        return r;
    }

    [[gnu::always_inline]] inline FloatPack everyGroup (Bands8 v) noexcept
    {
        FloatPack r;
        for (auto& x : r.v)
            x = v;
        return r;
    }

// The vector operators group by group; a plain value (a scalar or one vector) on either side
// stands for itself in every group.
#define ZU_PACK_OPERATOR(op)                                                         \
    template <BandPack A, BandPack B>                                                \
    [[gnu::always_inline]] inline auto operator op (const A& a, const B& b) noexcept \
    {                                                                                \
        return eachOf ([] (auto x, auto y) { return x op y; }, a, b);                \
    }                                                                                \
    template <BandPack A, typename S>                                                \
    requires (! BandPack<S>)                                                         \
        [[gnu::always_inline]] inline auto                                           \
        operator op (const A& a, const S& b) noexcept                                \
    {                                                                                \
        return eachOf ([&b] (auto x) { return x op b; }, a);                         \
    }                                                                                \
    template <typename S, BandPack B>                                                \
    requires (! BandPack<S>)                                                         \
        [[gnu::always_inline]] inline auto                                           \
        operator op (const S& a, const B& b) noexcept                                \
    {                                                                                \
        return eachOf ([&a] (auto x) { return a op x; }, b);                         \
    }
    ZU_PACK_OPERATOR (+)
    ZU_PACK_OPERATOR (-)
    ZU_PACK_OPERATOR (*)
    ZU_PACK_OPERATOR (/)
    ZU_PACK_OPERATOR (&)
    ZU_PACK_OPERATOR (|)
    ZU_PACK_OPERATOR (<<)
    ZU_PACK_OPERATOR (>>)
#undef ZU_PACK_OPERATOR

    [[gnu::always_inline]] inline FloatPack everyGroup (float x) noexcept
    {
        return everyGroup (splat8 (x));
    }

    template <bool wide>
    [[gnu::always_inline]] inline MaskPack lessThan (const FloatPack& a, const FloatPack& b) noexcept
    {
        return eachOf ([] (Bands8 x, Bands8 y)
                       { return lessThan<wide> (x, y); },
                       a,
                       b);
    }

    [[gnu::always_inline]] inline FloatPack selectGroups (const MaskPack& mask, const FloatPack& ifTrue, const FloatPack& ifFalse) noexcept
    {
        return eachOf ([] (BandMask8 m, Bands8 t, Bands8 f)
                       { return choose (m, t, f); },
                       mask,
                       ifTrue,
                       ifFalse);
    }

    [[gnu::always_inline]] inline MaskPack bitsOf (const FloatPack& p) noexcept
    {
        return eachOf ([] (Bands8 v)
                       { return (BandMask8) v; },
                       p);
    }

    [[gnu::always_inline]] inline FloatPack floatsOf (const MaskPack& p) noexcept
    {
        return eachOf ([] (BandMask8 v)
                       { return (Bands8) v; },
                       p);
    }

    [[gnu::always_inline]] inline FloatPack toFloat (const MaskPack& p) noexcept
    {
        return eachOf ([] (BandMask8 v)
                       { return __builtin_convertvector(v, Bands8); },
                       p);
    }

    [[gnu::always_inline]] inline MaskPack truncateToInt (const FloatPack& p) noexcept
    {
        return eachOf ([] (Bands8 v)
                       { return __builtin_convertvector(v, BandMask8); },
                       p);
    }

    // The lanes:: functions above, written once more on packs of eight lanes, operation for operation.
    template <bool wide>
    [[gnu::always_inline]] inline FloatPack fastLog2Pack (const FloatPack& x) noexcept
    {
        const auto bits = bitsOf (x);
        auto exponent = toFloat (((bits >> 23) & 0xff) - 127);
        auto mantissa = floatsOf ((bits & 0x007fffff) | 0x3f800000);
        const auto high = lessThan<wide> (everyGroup (sqrtTwo), mantissa);
        mantissa = selectGroups (high, mantissa * 0.5f, mantissa);
        exponent = exponent + floatsOf (high & (BandMask8) splat8 (1.0f));

        const auto t = (mantissa - 1.0f) / (mantissa + 1.0f);
        const auto t2 = t * t;
        auto series = log2Series7 + t2 * log2Series9;
        series = log2Series5 + t2 * series;
        series = log2Series3 + t2 * series;
        series = log2Series1 + t2 * series;
        return exponent + t * series;
    }

    template <bool wide>
    [[gnu::always_inline]] inline FloatPack fastExp2Pack (const FloatPack& y) noexcept
    {
        auto whole = truncateToInt (y);
        auto wholeFloat = toFloat (whole);
        const auto roundedUp = lessThan<wide> (y, wholeFloat);
        whole = whole + roundedUp;
        wholeFloat = wholeFloat - floatsOf (roundedUp & (BandMask8) splat8 (1.0f));

        const auto z = ((y - wholeFloat) - 0.5f) * lnTwo;
        auto p = 1.0f / 720.0f + z * (1.0f / 5040.0f);
        p = 1.0f / 120.0f + z * p;
        p = 1.0f / 24.0f + z * p;
        p = 1.0f / 6.0f + z * p;
        p = 0.5f + z * p;
        p = 1.0f + z * p;
        p = 1.0f + z * p;
        const auto scale = floatsOf ((whole + 127) << 23);
        return (p * sqrtTwo) * scale;
    }

    template <bool wide>
    [[gnu::always_inline]] inline FloatPack powBelowOnePack (const FloatPack& x, float power) noexcept
    {
        const auto logs = power * fastLog2Pack<wide> (x);
        auto y = selectGroups (lessThan<wide> (everyGroup (lowestExponent), logs), logs, everyGroup (lowestExponent));
        y = selectGroups (lessThan<wide> (y, everyGroup (0.0f)), y, everyGroup (0.0f));
        return fastExp2Pack<wide> (y);
    }

    struct DenoiserArrays
    {
        const float *b0, *b2, *a1, *a2, *noiseFloor;
        float *v1, *v2, *bandGain;
    };

    constexpr int denoiserChunk = 64;
    constexpr int bandGroups = DenoiserBandBank::numBands / 8;

    // A chunk's band samples and gain targets, sample by sample, each sample's groups side by side.
    struct ChunkBands
    {
        Bands8 bands[denoiserChunk * bandGroups];
        Bands8 targets[denoiserChunk * bandGroups];
        // For each group, the samples in which it has a band under its threshold: only those need the
        // power law.
        int pending[bandGroups][denoiserChunk];
    };

    // Each group's gain-law constants for the block.
    struct GroupThresholds
    {
        Bands8 threshold[bandGroups], divisor[bandGroups];
        BandMask8 positive[bandGroups];
    };

    // The filters, all groups at once so that their recursions overlap.
    template <bool wide>
    [[gnu::always_inline]] inline void filterChunk (const DenoiserArrays& bank, const float* x, int n, Bands8* bands) noexcept
    {
        Bands8 c0[bandGroups], c2[bandGroups], d1[bandGroups], d2[bandGroups], s1[bandGroups], s2[bandGroups];
        for (int g = 0; g < bandGroups; ++g)
        {
            c0[g] = load8<Bands8> (bank.b0 + 8 * g);
            c2[g] = load8<Bands8> (bank.b2 + 8 * g);
            d1[g] = load8<Bands8> (bank.a1 + 8 * g);
            d2[g] = load8<Bands8> (bank.a2 + 8 * g);
            s1[g] = load8<Bands8> (bank.v1 + 8 * g);
            s2[g] = load8<Bands8> (bank.v2 + 8 * g);
        }
        for (int i = 0; i < n; ++i)
        {
            const auto in = splat8 (x[i]);
#pragma GCC unroll 4
            for (int g = 0; g < bandGroups; ++g)
            {
                auto y = c0[g] * in + s1[g];
                // Outputs within 1e-8 of zero are snapped to it, as juce::IIRFilter does on Intel.
                y = choose (lessThan<wide> (y, splat8 (-snapLevel)) | lessThan<wide> (splat8 (snapLevel), y), y, splat8 (0.0f));
                s1[g] = s2[g] - d1[g] * y;
                s2[g] = c2[g] * in - d2[g] * y;
                bands[i * bandGroups + g] = y;
            }
        }
        for (int g = 0; g < bandGroups; ++g)
        {
            store8 (bank.v1 + 8 * g, s1[g]);
            store8 (bank.v2 + 8 * g, s2[g]);
        }
    }

    // The gain targets: 1 for every band at or over its threshold; the power law, powerBatch samples of
    // one group at a time, only for the samples in which that group has a band under it.
    template <bool wide>
    [[gnu::always_inline]] inline void targetChunk (const GroupThresholds& law, float power, int n, ChunkBands& chunk) noexcept
    {
        const auto one = splat8 (1.0f);
        int count[bandGroups] = {};
        for (int i = 0; i < n; ++i)
        {
#pragma GCC unroll 4
            for (int g = 0; g < bandGroups; ++g)
            {
                const auto k = i * bandGroups + g;
                chunk.targets[k] = one;
                chunk.pending[g][count[g]] = k;
                count[g] += anyLane (lessThan<wide> (absolute8 (chunk.bands[k]), law.threshold[g]) & law.positive[g]) ? 1 : 0;
            }
        }

        const auto ones = everyGroup (one);
        for (int g = 0; g < bandGroups; ++g)
        {
            for (int first = 0; first < count[g]; first += powerBatch)
            {
                // A short last batch repeats its last sample, which only writes the same target twice.
                int index[powerBatch];
                FloatPack level;
                for (int b = 0; b < powerBatch; ++b)
                {
                    index[b] = chunk.pending[g][std::min (first + b, count[g] - 1)];
                    level.v[b] = absolute8 (chunk.bands[index[b]]);
                }
                const auto below = lessThan<wide> (level, everyGroup (law.threshold[g])) & law.positive[g];
                const auto quotient = level / law.divisor[g];
                const auto targets = selectGroups (below, powBelowOnePack<wide> (selectGroups (lessThan<wide> (quotient, ones), quotient, ones), power), ones);
                for (int b = 0; b < powerBatch; ++b)
                    chunk.targets[index[b]] = targets.v[b];
            }
        }
    }

    // The gain smoothing and each sample's sum, built four lanes at a time in the order denoise adds
    // its groups of four.
    template <bool wide>
    [[gnu::always_inline]] inline void smoothAndSumChunk (const DenoiserArrays& bank, float attackCoeff, float releaseCoeff, float* x, int n, const ChunkBands& chunk) noexcept
    {
        const auto attack = splat8 (attackCoeff), release = splat8 (releaseCoeff);
        Bands8 gain[bandGroups];
        for (int g = 0; g < bandGroups; ++g)
            gain[g] = load8<Bands8> (bank.bandGain + 8 * g);
        for (int i = 0; i < n; ++i)
        {
            Bands4 sum {};
#pragma GCC unroll 4
            for (int g = 0; g < bandGroups; ++g)
            {
                const auto target = chunk.targets[i * bandGroups + g];
                gain[g] = target + (gain[g] - target) * choose (lessThan<wide> (gain[g], target), attack, release);
                const auto weighted = gain[g] * chunk.bands[i * bandGroups + g];
                Bands4 low, high;
                std::memcpy (&low, &weighted, sizeof (low));
                std::memcpy (&high, reinterpret_cast<const char*> (&weighted) + sizeof (low), sizeof (high));
                sum = (sum + low) + high;
            }
            x[i] = (sum[0] + sum[2]) + (sum[1] + sum[3]);
        }
        for (int g = 0; g < bandGroups; ++g)
            store8 (bank.bandGain + 8 * g, gain[g]);
    }

    // The block in chunks, each in three passes: the filters, then the gain targets (which depend on
    // no earlier sample, so they overlap freely), then the gain smoothing and the sum.
    template <bool wide>
    [[gnu::always_inline]] inline void denoiseInChunks (const DenoiserArrays& bank, float* samples, int numSamples, float factor, float power, float attackCoeff, float releaseCoeff) noexcept
    {
        const auto smallest = splat8 (DenoiserBandBank::minimumThreshold);
        GroupThresholds law;
        for (int g = 0; g < bandGroups; ++g)
        {
            law.threshold[g] = factor * load8<Bands8> (bank.noiseFloor + 8 * g);
            law.positive[g] = lessThan<wide> (smallest, law.threshold[g]);
            law.divisor[g] = choose (law.positive[g], law.threshold[g], smallest);
        }

        ChunkBands chunk;
        for (int done = 0; done < numSamples; done += denoiserChunk)
        {
            const auto n = std::min (denoiserChunk, numSamples - done);
            auto* x = samples + done;
            filterChunk<wide> (bank, x, n, chunk.bands);
            targetChunk<wide> (law, power, n, chunk);
            smoothAndSumChunk<wide> (bank, attackCoeff, releaseCoeff, x, n, chunk);
        }
    }

    void denoiseBandsInBlocks (const DenoiserArrays& bank, float* samples, int numSamples, float factor, float power, float attackCoeff, float releaseCoeff) noexcept
    {
        denoiseInChunks<false> (bank, samples, numSamples, factor, power, attackCoeff, releaseCoeff);
    }

#if ZU_DENOISER_AVX2
    __attribute__ ((target ("avx2"))) void denoiseBandsInBlocksAvx2 (const DenoiserArrays& bank, float* samples, int numSamples, float factor, float power, float attackCoeff, float releaseCoeff) noexcept
    {
        denoiseInChunks<true> (bank, samples, numSamples, factor, power, attackCoeff, releaseCoeff);
    }

    // Chosen once, when the library loads.
    const auto denoiseBands = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") ? denoiseBandsInBlocksAvx2 : denoiseBandsInBlocks;
    }();
#else
    constexpr auto denoiseBands = denoiseBandsInBlocks;
#endif
} // namespace

void DenoiserBandBank::denoiseBlock (float* samples, int numSamples, float factor, float power, float attackCoeff, float releaseCoeff) noexcept
{
    const DenoiserArrays arrays { b0.data(), b2.data(), a1.data(), a2.data(), noiseFloor.data(), v1.data(), v2.data(), bandGain.data() };
    denoiseBands (arrays, samples, numSamples, factor, power, attackCoeff, releaseCoeff);
}

void DenoiserBandBank::learn (float input) noexcept
{
    const FilterLanes filter { b0.data(), b2.data(), a1.data(), a2.data(), v1.data(), v2.data() };
    const auto in = _mm_set1_ps (input);
    for (size_t j = 0; j < (size_t) numBands; j += 4)
    {
        const auto level = absolute (filter.step (j, in));
        _mm_store_ps (learnedPeak.data() + j, _mm_max_ps (_mm_load_ps (learnedPeak.data() + j), level));
    }
}
#else
namespace
{
    inline float filterStep (float b0, float b2, float a1, float a2, float& v1, float& v2, float input) noexcept
    {
        auto y = b0 * input + v1;
        JUCE_SNAP_TO_ZERO (y);
        v1 = v2 - a1 * y;
        v2 = b2 * input - a2 * y;
        return y;
    }
} // namespace

float DenoiserBandBank::denoise (float input, float factor, float power, float attackCoeff, float releaseCoeff) noexcept
{
    float sum = 0.0f;
    for (size_t j = 0; j < (size_t) numBands; ++j)
    {
        const auto band = filterStep (b0[j], b2[j], a1[j], a2[j], v1[j], v2[j], input);
        const auto level = std::abs (band);
        const auto threshold = factor * noiseFloor[j];
        const auto target = threshold > level && threshold > minimumThreshold ? powBelowOne (level / threshold, power) : 1.0f;

        const auto gain = bandGain[j];
        bandGain[j] = target + (gain - target) * (target > gain ? attackCoeff : releaseCoeff);
        sum += bandGain[j] * band;
    }
    return sum;
}

void DenoiserBandBank::denoiseBlock (float* samples, int numSamples, float factor, float power, float attackCoeff, float releaseCoeff) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = denoise (samples[i], factor, power, attackCoeff, releaseCoeff);
}

void DenoiserBandBank::learn (float input) noexcept
{
    for (size_t j = 0; j < (size_t) numBands; ++j)
    {
        const auto band = filterStep (b0[j], b2[j], a1[j], a2[j], v1[j], v2[j], input);
        learnedPeak[j] = std::max (learnedPeak[j], std::abs (band));
    }
}
#endif
} // namespace zu::dsp
