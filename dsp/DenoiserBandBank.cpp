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

#if ZU_DENOISER_SSE2
// The eight-lane helpers are always inlined, so no eight-float value crosses a call in the SSE2
// version and the ABI note GCC gives for such returns does not apply (to the end of the file).
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace zu::dsp
{
namespace
{
    // log2 (1 + u) = u x P (u) for u in [sqrt(1/2) - 1, sqrt(2) - 1], P fitted for the least largest error
    // (under 1e-7) so that no division is needed; coefficients from u^0 up.
    constexpr float log2Coefficients[] = { 1.44269478f, -0.721357167f, 0.480939448f, -0.360087216f, 0.28670752f, -0.250069231f, 0.236889943f, -0.14574334f };
    // 2^f = 1 + f x Q (f) for f in [-1/2, 1/2], to 2e-7 relative.
    constexpr float exp2Coefficients[] = { 0.693147004f, 0.240222424f, 0.0555073358f, 0.00967151299f, 0.00132647273f };
    // sqrt(1/2)'s bit pattern: subtracting it splits a float into an exponent and a mantissa in [sqrt(1/2), sqrt(2)).
    constexpr int32_t sqrtHalfBits = 0x3f3504f3;
    // 1.5 x 2^23: added to a value in [-127, 0], it leaves that value rounded to an integer in its low
    // mantissa bits.
    constexpr float roundingShift = 12582912.0f;
    constexpr int32_t roundingShiftBits = 0x4b400000;
    // The exponent below which x^power counts as 0: 2^-127 has an all-zero bit pattern.
    constexpr float lowestExponent = -127.0f;
    constexpr float snapLevel = 1.0e-8f;

    // The polynomial with coefficients c (from x^0 up) at x, by Horner's rule, for a float or a vector
    // of them: every form below evaluates it in the same order.
    template <typename V, size_t n>
    [[gnu::always_inline]] inline V polynomial (V x, const float (&c)[n]) noexcept
    {
        auto p = c[n - 2] + x * c[n - 1];
        for (size_t k = n - 2; k-- > 0;)
            p = c[k] + x * p;
        return p;
    }

    // log2 (x) as an integer part and a fraction in [-1/2, 1/2), for positive x; 0 gives -127.
    struct SplitLog2
    {
        int32_t whole;
        float fraction;
    };

    inline SplitLog2 splitLog2 (float x) noexcept
    {
        const auto bits = std::bit_cast<int32_t> (x);
        const auto whole = (bits - sqrtHalfBits) >> 23;
        const auto u = std::bit_cast<float> (bits - (whole << 23)) - 1.0f;
        return { whole, u * polynomial (u, log2Coefficients) };
    }

    // log2 (a / b) from both logarithms: the integer parts apart, so that a ratio near 1 keeps the
    // fractions' precision whatever the size of a and b.
    inline float log2Ratio (SplitLog2 a, SplitLog2 b) noexcept
    {
        return (float) (a.whole - b.whole) + (a.fraction - b.fraction);
    }

    // 2^y for y in [-127, 0]: the nearest integer goes into the exponent bits, the rest through Q.
    inline float fastExp2 (float y) noexcept
    {
        const auto shifted = y + roundingShift;
        const auto f = y - (shifted - roundingShift);
        const auto scale = std::bit_cast<float> ((std::bit_cast<int32_t> (shifted) - (roundingShiftBits - 127)) << 23);
        return (1.0f + f * polynomial (f, exp2Coefficients)) * scale;
    }

    // A whole power up to 128 (the law's commonest settings), else 0: such powers are products.
    inline int wholePower (float power) noexcept
    {
        return power >= 1.0f && power <= 128.0f && power == (float) (int) power ? (int) power : 0;
    }

    // x^n for n >= 1 by squaring, the same products in the same order for every vector type; the
    // lowest set bit's square starts the product, so nothing is multiplied by 1.
    template <typename V>
    [[gnu::always_inline]] inline V wholePowerOf (V x, int n) noexcept
    {
        auto square = x;
        for (; (n & 1) == 0; n >>= 1)
            square = square * square;
        auto product = square;
        while ((n >>= 1) != 0)
        {
            square = square * square;
            if ((n & 1) != 0)
                product = product * square;
        }
        return product;
    }

    // 2^(power x logRatio), its exponent held in [-127, 0].
    inline float powerOfLogRatio (float logRatio, float power) noexcept
    {
        auto y = power * logRatio;
        y = y > lowestExponent ? y : lowestExponent; // also takes a NaN to the silent end
        y = std::min (y, 0.0f);
        return fastExp2 (y);
    }

#if ZU_DENOISER_SSE2
    // The same arithmetic four bands at a time.
    namespace lanes
    {
        inline __m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
        {
            return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
        }

        struct SplitLog2
        {
            __m128i whole;
            __m128 fraction;
        };

        inline SplitLog2 splitLog2 (__m128 x) noexcept
        {
            const auto bits = _mm_castps_si128 (x);
            const auto whole = _mm_srai_epi32 (_mm_sub_epi32 (bits, _mm_set1_epi32 (sqrtHalfBits)), 23);
            const auto u = _mm_sub_ps (_mm_castsi128_ps (_mm_sub_epi32 (bits, _mm_slli_epi32 (whole, 23))), _mm_set1_ps (1.0f));
            return { whole, _mm_mul_ps (u, polynomial (u, log2Coefficients)) };
        }

        inline __m128 log2Ratio (const SplitLog2& a, const SplitLog2& b) noexcept
        {
            return _mm_add_ps (_mm_cvtepi32_ps (_mm_sub_epi32 (a.whole, b.whole)), _mm_sub_ps (a.fraction, b.fraction));
        }

        inline __m128 fastExp2 (__m128 y) noexcept
        {
            const auto shift = _mm_set1_ps (roundingShift);
            const auto shifted = _mm_add_ps (y, shift);
            const auto f = _mm_sub_ps (y, _mm_sub_ps (shifted, shift));
            const auto scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_sub_epi32 (_mm_castps_si128 (shifted), _mm_set1_epi32 (roundingShiftBits - 127)), 23));
            return _mm_mul_ps (_mm_add_ps (_mm_set1_ps (1.0f), _mm_mul_ps (f, polynomial (f, exp2Coefficients))), scale);
        }

        inline __m128 powerOfLogRatio (__m128 logRatio, __m128 power) noexcept
        {
            // max returns its second operand for a NaN, so a NaN exponent lands on the silent end.
            auto y = _mm_max_ps (_mm_mul_ps (power, logRatio), _mm_set1_ps (lowestExponent));
            y = _mm_min_ps (y, _mm_setzero_ps());
            return fastExp2 (y);
        }

        // The bank's gain law for levels under their thresholds, as DenoiserBandBank::powOfRatio.
        inline __m128 powOfRatio (__m128 level, __m128 threshold, __m128 power, int n) noexcept
        {
            if (n > 0)
                return wholePowerOf (_mm_min_ps (_mm_mul_ps (level, _mm_div_ps (_mm_set1_ps (1.0f), threshold)), _mm_set1_ps (1.0f)), n);
            const auto logRatio = log2Ratio (splitLog2 (level), splitLog2 (threshold));
            return _mm_and_ps (powerOfLogRatio (logRatio, power), _mm_cmpgt_ps (level, _mm_setzero_ps()));
        }

        inline float sumOfLanes (__m128 v) noexcept
        {
            const auto pairs = _mm_add_ps (v, _mm_movehl_ps (v, v));
            return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, 1)));
        }
    } // namespace lanes
#endif
} // namespace

float DenoiserBandBank::powOfRatio (float level, float threshold, float power) noexcept
{
    if (const auto n = wholePower (power); n > 0)
        return wholePowerOf (std::min (level * (1.0f / threshold), 1.0f), n);
    // Silence is the one level whose logarithm does not reach the silent end on its own.
    return level > 0.0f ? powerOfLogRatio (log2Ratio (splitLog2 (level), splitLog2 (threshold)), power) : 0.0f;
}

float DenoiserBandBank::powBelowOne (float x, float power) noexcept
{
    return powOfRatio (x, 1.0f, power);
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
    inline __m128 absolute (__m128 v) noexcept
    {
        return _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
    }

    struct FilterLanes
    {
        const float *b0, *b2, *a1, *a2;
        float *v1, *v2;

        __m128 step (size_t j, __m128 input) const noexcept
        {
            // Outputs within 1e-8 of zero are snapped to it, as juce::IIRFilter does on Intel.
            // (A NaN is snapped too, as there.)
            auto y = _mm_add_ps (_mm_mul_ps (_mm_load_ps (b0 + j), input), _mm_load_ps (v1 + j));
            y = _mm_and_ps (y, _mm_cmpgt_ps (absolute (y), _mm_set1_ps (snapLevel)));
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
} // namespace

float DenoiserBandBank::denoise (float input, float factor, float power, float attackCoeff, float releaseCoeff) noexcept
{
    const FilterLanes filter { b0.data(), b2.data(), a1.data(), a2.data(), v1.data(), v2.data() };
    const auto in = _mm_set1_ps (input);
    const GainLanes law (factor, power, attackCoeff, releaseCoeff);
    const auto [scale, exponent, attack, release, smallest, one] = law;
    const auto n = wholePower (power);
    // Two sums, of the low and the high four bands of each eight, added at the end: the order in
    // which the block form adds its eight-band groups.
    __m128 sums[2] = { _mm_setzero_ps(), _mm_setzero_ps() };

    for (size_t j = 0; j < (size_t) numBands; j += 4)
    {
        const auto band = filter.step (j, in);
        const auto level = absolute (band);
        const auto threshold = _mm_mul_ps (scale, _mm_load_ps (noiseFloor.data() + j));
        const auto below = _mm_and_ps (_mm_cmpgt_ps (threshold, level), _mm_cmpgt_ps (threshold, smallest));
        const auto target = lanes::select (below, lanes::powOfRatio (level, threshold, exponent, n), one);

        const auto gain = _mm_load_ps (bandGain.data() + j);
        const auto coeff = lanes::select (_mm_cmpgt_ps (target, gain), attack, release);
        const auto smoothed = _mm_add_ps (target, _mm_mul_ps (_mm_sub_ps (gain, target), coeff));
        _mm_store_ps (bandGain.data() + j, smoothed);
        auto& sum = sums[(j / 4) % 2];
        sum = _mm_add_ps (sum, _mm_mul_ps (smoothed, band));
    }
    return lanes::sumOfLanes (_mm_add_ps (sums[0], sums[1]));
}

// Eight bands to a compiler vector: AVX where the processor has it (a version chosen at load, without
// FMA, so that every product is rounded as in denoise), two SSE2 registers elsewhere.
#if defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__) && defined(__x86_64__) && defined(__linux__)
#define ZU_DENOISER_AVX2 1
#else
#define ZU_DENOISER_AVX2 0
#endif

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

        [[gnu::always_inline]] Bands8 operator[] (int b) const noexcept { return v[b]; }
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

    [[gnu::always_inline]] inline BandMask8 bitsOf (Bands8 v) noexcept
    {
        return (BandMask8) v;
    }

    [[gnu::always_inline]] inline Bands8 floatsOf (BandMask8 v) noexcept
    {
        return (Bands8) v;
    }

    [[gnu::always_inline]] inline Bands8 toFloat (BandMask8 v) noexcept
    {
        return __builtin_convertvector(v, Bands8);
    }

    // The lanes:: functions above, written once more on one group or a pack of groups of eight lanes,
    // operation for operation.
    template <typename Ints, typename Floats>
    struct SplitLog2Of
    {
        Ints whole;
        Floats fraction;
    };

    template <typename Floats>
    [[gnu::always_inline]] inline auto splitLog2Of (const Floats& x) noexcept
    {
        const auto bits = bitsOf (x);
        const auto whole = (bits - sqrtHalfBits) >> 23;
        const auto u = floatsOf (bits - (whole << 23)) - 1.0f;
        return SplitLog2Of<decltype (whole), Floats> { whole, u * polynomial (u, log2Coefficients) };
    }

    [[gnu::always_inline]] inline FloatPack fastExp2Of (const FloatPack& y) noexcept
    {
        const auto shifted = y + roundingShift;
        const auto f = y - (shifted - roundingShift);
        const auto scale = floatsOf ((bitsOf (shifted) - (roundingShiftBits - 127)) << 23);
        return (1.0f + f * polynomial (f, exp2Coefficients)) * scale;
    }

    template <bool wide>
    [[gnu::always_inline]] inline FloatPack powerOfLogRatioPack (const FloatPack& logRatio, float power) noexcept
    {
        const auto logs = power * logRatio;
        auto y = selectGroups (lessThan<wide> (everyGroup (lowestExponent), logs), logs, everyGroup (lowestExponent));
        y = selectGroups (lessThan<wide> (y, everyGroup (0.0f)), y, everyGroup (0.0f));
        return fastExp2Of (y);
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
        Bands8 threshold[bandGroups], inverse[bandGroups], thresholdLogFraction[bandGroups];
        BandMask8 positive[bandGroups], thresholdLogWhole[bandGroups];
        // The power when it is whole (see wholePower), else 0.
        int wholePower;
    };

    // The gain law for group g's levels under their thresholds when the power is not whole, as
    // lanes::powOfRatio.
    template <bool wide>
    [[gnu::always_inline]] inline FloatPack fractionalPowOfRatioPack (const GroupThresholds& law, int g, const FloatPack& level, float power) noexcept
    {
        const auto levelLog = splitLog2Of (level);
        const auto logRatio = toFloat (levelLog.whole - law.thresholdLogWhole[g]) + (levelLog.fraction - law.thresholdLogFraction[g]);
        return floatsOf (bitsOf (powerOfLogRatioPack<wide> (logRatio, power)) & lessThan<wide> (everyGroup (0.0f), level));
    }

    // Every group's filter coefficients and states for a chunk; the states go back at its end.
    struct GroupFilters
    {
        [[gnu::always_inline]] explicit GroupFilters (const DenoiserArrays& bank) noexcept
        {
            for (int g = 0; g < bandGroups; ++g)
            {
                c0[g] = load8<Bands8> (bank.b0 + 8 * g);
                c2[g] = load8<Bands8> (bank.b2 + 8 * g);
                d1[g] = load8<Bands8> (bank.a1 + 8 * g);
                d2[g] = load8<Bands8> (bank.a2 + 8 * g);
                s1[g] = load8<Bands8> (bank.v1 + 8 * g);
                s2[g] = load8<Bands8> (bank.v2 + 8 * g);
            }
        }

        [[gnu::always_inline]] void storeStates (const DenoiserArrays& bank) const noexcept
        {
            for (int g = 0; g < bandGroups; ++g)
            {
                store8 (bank.v1 + 8 * g, s1[g]);
                store8 (bank.v2 + 8 * g, s2[g]);
            }
        }

        Bands8 c0[bandGroups], c2[bandGroups], d1[bandGroups], d2[bandGroups], s1[bandGroups], s2[bandGroups];
    };

    // The filters, all groups at once so that their recursions overlap.
    template <bool wide>
    [[gnu::always_inline]] inline void filterChunk (const DenoiserArrays& bank, const float* x, int n, Bands8* bands) noexcept
    {
        GroupFilters filters (bank);
        auto& [c0, c2, d1, d2, s1, s2] = filters;
        for (int i = 0; i < n; ++i)
        {
            const auto in = splat8 (x[i]);
#pragma GCC unroll 4
            for (int g = 0; g < bandGroups; ++g)
            {
                auto y = c0[g] * in + s1[g];
                // Outputs within 1e-8 of zero are snapped to it, as juce::IIRFilter does on Intel.
                y = asBands ((BandMask8) y & lessThan<wide> (splat8 (snapLevel), absolute8 (y)));
                s1[g] = s2[g] - d1[g] * y;
                s2[g] = c2[g] * in - d2[g] * y;
                bands[i * bandGroups + g] = y;
            }
        }
        filters.storeStates (bank);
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
                const auto targets = selectGroups (below, fractionalPowOfRatioPack<wide> (law, g, level, power), ones);
                for (int b = 0; b < powerBatch; ++b)
                    chunk.targets[index[b]] = targets.v[b];
            }
        }
    }

    // A sample's output from its eight-lane sum of weighted bands, in the order denoise adds them.
    [[gnu::always_inline]] inline float sumOfLanes (Bands8 sums) noexcept
    {
        Bands4 low, high;
        std::memcpy (&low, &sums, sizeof (low));
        std::memcpy (&high, reinterpret_cast<const char*> (&sums) + sizeof (low), sizeof (high));
        const auto sum = low + high;
        return (sum[0] + sum[2]) + (sum[1] + sum[3]);
    }

    // The gain smoothing and each sample's sum; targetsOf (i) gives sample i's targets, group by group.
    template <bool wide, typename TargetsOf>
    [[gnu::always_inline]] inline void smoothAndSumChunk (const DenoiserArrays& bank, float attackCoeff, float releaseCoeff, float* x, int n, const ChunkBands& chunk, TargetsOf&& targetsOf) noexcept
    {
        const auto attack = splat8 (attackCoeff), release = splat8 (releaseCoeff);
        Bands8 gain[bandGroups];
        for (int g = 0; g < bandGroups; ++g)
            gain[g] = load8<Bands8> (bank.bandGain + 8 * g);
        for (int i = 0; i < n; ++i)
        {
            const auto targets = targetsOf (i);
            Bands8 sum {};
#pragma GCC unroll 4
            for (int g = 0; g < bandGroups; ++g)
            {
                const auto target = targets[g];
                gain[g] = target + (gain[g] - target) * choose (lessThan<wide> (gain[g], target), attack, release);
                sum = sum + gain[g] * chunk.bands[i * bandGroups + g];
            }
            x[i] = sumOfLanes (sum);
        }
        for (int g = 0; g < bandGroups; ++g)
            store8 (bank.bandGain + 8 * g, gain[g]);
    }

    // The gain law with a whole power (fixedPower when it is not 0, so that the products unroll), in one
    // pass per sample: each group's filter step, gain target, smoothing and share of the sum, so that
    // the filters' recursions overlap the gain work and no band sample goes through memory. The same
    // operations as filterChunk and smoothAndSumChunk, but for a few that give the same bits: with
    // negatedB2 (every b2 is -b0, as in a band-pass) b2 x input is -(b0 x input); the target is
    // (below ? level x (1 / threshold) : 1)^power, the choice made before the products since 1^power
    // is 1.
    template <bool wide, int fixedPower, bool negatedB2>
    [[gnu::always_inline]] inline void wholePowerChunk (const DenoiserArrays& bank, const GroupThresholds& law, float attackCoeff, float releaseCoeff, float* x, int n) noexcept
    {
        const auto power = fixedPower > 0 ? fixedPower : law.wholePower;
        const auto attack = splat8 (attackCoeff), release = splat8 (releaseCoeff), one = splat8 (1.0f), snap = splat8 (snapLevel);
        GroupFilters filters (bank);
        auto& [c0, c2, d1, d2, s1, s2] = filters;
        Bands8 gain[bandGroups], threshold[bandGroups], inverse[bandGroups];
        for (int g = 0; g < bandGroups; ++g)
        {
            gain[g] = load8<Bands8> (bank.bandGain + 8 * g);
            // A negligible threshold becomes 0, which no level is under.
            threshold[g] = choose (law.positive[g], law.threshold[g], splat8 (0.0f));
            inverse[g] = law.inverse[g];
        }
        for (int i = 0; i < n; ++i)
        {
            const auto in = splat8 (x[i]);
            Bands8 sum {};
#pragma GCC unroll 4
            for (int g = 0; g < bandGroups; ++g)
            {
                const auto direct = c0[g] * in;
                const auto unsnapped = direct + s1[g];
                // Outputs within 1e-8 of zero are snapped to it, as juce::IIRFilter does on Intel.
                const auto kept = lessThan<wide> (snap, absolute8 (unsnapped));
                const auto y = asBands ((BandMask8) unsnapped & kept);
                s1[g] = s2[g] - d1[g] * y;
                s2[g] = (negatedB2 ? -direct : c2[g] * in) - d2[g] * y;

                const auto level = asBands ((BandMask8) absolute8 (unsnapped) & kept);
                // Under the threshold level x (1 / threshold) never rounds above 1, so no clamp is needed.
                const auto target = wholePowerOf (choose (lessThan<wide> (level, threshold[g]), level * inverse[g], one), power);
                gain[g] = target + (gain[g] - target) * choose (lessThan<wide> (gain[g], target), attack, release);
                sum = sum + gain[g] * y;
            }
            x[i] = sumOfLanes (sum);
        }
        filters.storeStates (bank);
        for (int g = 0; g < bandGroups; ++g)
            store8 (bank.bandGain + 8 * g, gain[g]);
    }

    // True when every band's b2 is exactly -b0, as makeBandPass gives them.
    inline bool negatedB2 (const DenoiserArrays& bank) noexcept
    {
        for (int j = 0; j < DenoiserBandBank::numBands; ++j)
            if (std::bit_cast<uint32_t> (bank.b2[j]) != (std::bit_cast<uint32_t> (bank.b0[j]) ^ 0x80000000u))
                return false;
        return true;
    }

    // The band-passes at the commonest whole powers (the ratio's default 3 among them) with their
    // products unrolled; other coefficients (only tests set them) by the general form.
    template <bool wide>
    [[gnu::always_inline]] inline void wholePowerChunkOf (const DenoiserArrays& bank, const GroupThresholds& law, bool bandPass, float attackCoeff, float releaseCoeff, float* x, int n) noexcept
    {
        if (! bandPass)
            return wholePowerChunk<wide, 0, false> (bank, law, attackCoeff, releaseCoeff, x, n);
        switch (law.wholePower)
        {
            case 1:
                return wholePowerChunk<wide, 1, true> (bank, law, attackCoeff, releaseCoeff, x, n);
            case 2:
                return wholePowerChunk<wide, 2, true> (bank, law, attackCoeff, releaseCoeff, x, n);
            case 3:
                return wholePowerChunk<wide, 3, true> (bank, law, attackCoeff, releaseCoeff, x, n);
            case 4:
                return wholePowerChunk<wide, 4, true> (bank, law, attackCoeff, releaseCoeff, x, n);
            default:
                return wholePowerChunk<wide, 0, true> (bank, law, attackCoeff, releaseCoeff, x, n);
        }
    }

    // True when every filter state and the chunk's input are zero: every band then outputs exact zeros
    // (the snap leaves no sign on them), whatever its coefficients, and its state stays zero.
    inline bool bandsAtRest (const DenoiserArrays& bank, const float* x, int n) noexcept
    {
        uint32_t states = 0, inputs = 0;
        for (int j = 0; j < DenoiserBandBank::numBands; ++j)
            states |= std::bit_cast<uint32_t> (bank.v1[j]) | std::bit_cast<uint32_t> (bank.v2[j]);
        if ((states & 0x7fffffffu) != 0)
            return false;
        for (int i = 0; i < n; ++i)
            inputs |= std::bit_cast<uint32_t> (x[i]);
        return (inputs & 0x7fffffffu) == 0;
    }

    // A chunk of bands at rest: each band's target is what a zero level gives (0 under a threshold, 1
    // where the threshold is negligible), the gains move towards it as in smoothAndSumChunk, and every
    // sum is zero.
    template <bool wide>
    [[gnu::always_inline]] inline void restChunk (const DenoiserArrays& bank, const GroupThresholds& law, float attackCoeff, float releaseCoeff, float* x, int n) noexcept
    {
        const auto attack = splat8 (attackCoeff), release = splat8 (releaseCoeff);
        Bands8 gain[bandGroups], target[bandGroups];
        for (int g = 0; g < bandGroups; ++g)
        {
            gain[g] = load8<Bands8> (bank.bandGain + 8 * g);
            target[g] = choose (law.positive[g], splat8 (0.0f), splat8 (1.0f));
        }
        for (int i = 0; i < n; ++i)
        {
#pragma GCC unroll 4
            for (int g = 0; g < bandGroups; ++g)
                gain[g] = target[g] + (gain[g] - target[g]) * choose (lessThan<wide> (gain[g], target[g]), attack, release);
            x[i] = 0.0f;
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
        law.wholePower = wholePower (power);
        for (int g = 0; g < bandGroups; ++g)
        {
            law.threshold[g] = factor * load8<Bands8> (bank.noiseFloor + 8 * g);
            law.positive[g] = lessThan<wide> (smallest, law.threshold[g]);
            law.inverse[g] = 1.0f / law.threshold[g];
            const auto thresholdLog = splitLog2Of (law.threshold[g]);
            law.thresholdLogWhole[g] = thresholdLog.whole;
            law.thresholdLogFraction[g] = thresholdLog.fraction;
        }

        const auto bandPass = law.wholePower > 0 && negatedB2 (bank);
        ChunkBands chunk;
        for (int done = 0; done < numSamples; done += denoiserChunk)
        {
            const auto n = std::min (denoiserChunk, numSamples - done);
            auto* x = samples + done;
            if (bandsAtRest (bank, x, n))
            {
                restChunk<wide> (bank, law, attackCoeff, releaseCoeff, x, n);
                continue;
            }
            if (law.wholePower > 0)
            {
                wholePowerChunkOf<wide> (bank, law, bandPass, attackCoeff, releaseCoeff, x, n);
                continue;
            }
            filterChunk<wide> (bank, x, n, chunk.bands);
            targetChunk<wide> (law, power, n, chunk);
            smoothAndSumChunk<wide> (bank, attackCoeff, releaseCoeff, x, n, chunk, [&] (int i)
                                     { return chunk.targets + i * bandGroups; });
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
        const auto target = threshold > level && threshold > minimumThreshold ? powOfRatio (level, threshold, power) : 1.0f;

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
