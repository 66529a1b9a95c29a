#include "dsp/spectral/SpectralVoiceCore.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__SSE__) || defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zu::dsp
{
namespace
{
    using Complex = std::complex<float>;

    constexpr float voiceTwoPi = 6.283185307179586f;
    constexpr float primedWindowWeight = 0.1f;

    // Plain products: std::complex's operator* takes a slow path to handle infinities.
    inline Complex multiply (Complex a, Complex b) noexcept
    {
        return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
    }

    // a * conj (b)
    inline Complex multiplyConj (Complex a, Complex b) noexcept
    {
        return { a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag() };
    }

    // One 64-bit move instead of std::complex's two float copies: the passes that copy whole rows
    // of bands between records are bound by their loads and stores.
    [[gnu::always_inline]] inline void copyComplex (Complex& destination, const Complex& source) noexcept
    {
        std::memcpy (&destination, &source, sizeof (Complex));
    }

    inline float energyOf (Complex a) noexcept
    {
        return a.real() * a.real() + a.imag() * a.imag();
    }

    // Where a fractional bin falls: the band at or below it and the distance from that band.
    struct BinPosition
    {
        long index;
        float fraction;
    };

    inline BinPosition positionOf (float bin) noexcept
    {
        // floor without a library call; bins stay far inside the range of long.
        auto index = (long) bin;
        if ((float) index > bin)
            --index;
        return { index, bin - (float) index };
    }

    // Linear interpolation of a per-band value; neighbours outside 0..count-1 count as 0.
    template <typename Value, typename Get>
    inline Value interpolateAt (long count, BinPosition position, Get&& get) noexcept
    {
        const long i = position.index;
        Value a {}, b {};
        if (i >= 0 && i + 1 < count)
        {
            a = get (i);
            b = get (i + 1);
        }
        else
        {
            if (i >= 0 && i < count)
                a = get (i);
            if (i + 1 >= 0 && i + 1 < count)
                b = get (i + 1);
        }
        return a + (b - a) * position.fraction;
    }

    inline Complex inputAt (const SpectralVoiceCore::Band* row, long count, float bin) noexcept
    {
        return interpolateAt<Complex> (count, positionOf (bin), [row] (long i)
                                       { return row[i].input; });
    }

    // 1 / sqrt (x) for x > 0 from the processor's estimate and one Newton step (about 23 bits),
    // which waits far less than a division and a square root in a row.
    inline float reciprocalSqrt (float x) noexcept
    {
#if defined(__SSE__) || defined(__x86_64__)
        // An overflowed square gives 0, as the plain formula would; the Newton step would give NaN.
        if (! (x < std::numeric_limits<float>::max()))
            return 0.0f;
        const float estimate = _mm_cvtss_f32 (_mm_rsqrt_ss (_mm_set_ss (x)));
        return estimate * (1.5f - 0.5f * x * estimate * estimate);
#else
        return 1.0f / std::sqrt (x);
#endif
    }

    inline Complex makeOutput (const SpectralVoiceCore::Prediction& prediction, Complex phase) noexcept
    {
        float norm = energyOf (phase);
        // A vanishing phase takes the input's own.
        if (norm <= 1.0e-15f)
        {
            phase = prediction.input;
            norm = energyOf (prediction.input) + 1.0e-15f;
        }
        return phase * (std::sqrt (prediction.energy) * reciprocalSqrt (norm));
    }

    // One band of one channel's prediction: the input, its energy and the previous input at the
    // mapped position, and the voice's output advanced by the change of the input's phase there.
    template <typename EnergyBand>
    [[gnu::always_inline]] inline void predictBand (SpectralVoiceCore::MapEntry entry, long count, const SpectralVoiceCore::Band* inputRow, const EnergyBand* energyRow, SpectralVoiceCore::Prediction& prediction, Complex& output) noexcept
    {
        const auto position = positionOf (entry.inputBin);
        const long i = position.index;
        const float f = position.fraction;
        const float gradient = std::max (entry.freqGrad, 0.0f);

        // The two bands around the input position; outside the spectrum they count as silent.
        SpectralVoiceCore::Band low, high;
        float lowEnergy = 0.0f, highEnergy = 0.0f;
        if (i >= 0 && i + 1 < count)
        {
            low = inputRow[i];
            high = inputRow[i + 1];
            lowEnergy = energyRow[i].inputEnergy;
            highEnergy = energyRow[i + 1].inputEnergy;
        }
        else
        {
            if (i >= 0 && i < count)
            {
                low = inputRow[i];
                lowEnergy = energyRow[i].inputEnergy;
            }
            if (i + 1 >= 0 && i + 1 < count)
            {
                high = inputRow[i + 1];
                highEnergy = energyRow[i + 1].inputEnergy;
            }
        }

        const float prevEnergy = prediction.energy;
        prediction.energy = gradient * (lowEnergy + (highEnergy - lowEnergy) * f);
        prediction.input = low.input + (high.input - low.input) * f;
        const Complex previous = low.prevInput + (high.prevInput - low.prevInput) * f;

        const Complex twist = multiplyConj (prediction.input, previous);
        const Complex advanced = multiply (output, twist);
        const float scale = 1.0f / (std::max (prediction.energy, prevEnergy) + 1.0e-15f);
        output = { advanced.real() * scale, advanced.imag() * scale };
    }

    // The phase locking's terms of a range of bands, one array a field (see lockPhasesWide).
    struct LockTerms
    {
        enum Field
        {
            belowRe,
            belowIm,
            longRe,
            longIm,
            upRe,
            upIm,
            // The other channel's input over the loudest one's, brought to unit length, and that
            // times the ratio of their energies' roots: the other channel's output from the
            // loudest one's.
            unitRe,
            unitIm,
            derivedRe,
            derivedIm,
            headRoot,
            otherRoot,
            // The energy of the loudest channel's output times the ratio, as the one-band form
            // would find it before normalising the other channel's output.
            derivedNorm,
            // The loudest channel's number, as the bits of an int.
            loudest,
            fieldCount
        };

        float* data;
        size_t capacity;

        float* operator[] (Field f) const noexcept { return data + (size_t) f * capacity; }
    };

#if ZU_FLOAT_VECTOR_WIDE
    using Float8 = __m256;

    // Eight consecutive records of `stride` floats fill `stride` vectors; field f of record j sits
    // in lane (stride*j + f) % 8 of vector (stride*j + f) / 8. With the stride odd those lanes are
    // all different, so one field of the eight records is a blend of the vectors and one permute.
    template <size_t stride>
    struct Records
    {
        Float8 v[stride];
    };

    // The lanes of vector m that hold field f, as a blend mask.
    template <size_t stride, size_t f, size_t m>
    constexpr int fieldLanes = []
    {
        int mask = 0;
        for (size_t l = 0; l < 8; ++l)
            mask |= (8 * m + l) % stride == f ? 1 << l : 0;
        return mask;
    }();

    // Lane of record j's field f, and record whose field f lands in lane l.
    template <size_t stride, size_t f, size_t j>
    constexpr int laneOfRecord = (int) ((stride * j + f) % 8);

    template <size_t stride, size_t f, size_t l>
    constexpr int recordInLane = []
    {
        for (size_t j = 0; j < 8; ++j)
            if ((stride * j + f) % 8 == l)
                return (int) j;
        return 0;
    }();

    template <size_t stride, size_t f, size_t... m>
    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) Float8 blendField (const Records<stride>& r, std::index_sequence<m...>) noexcept
    {
        Float8 mixed = r.v[0];
        ((mixed = _mm256_blend_ps (mixed, r.v[m + 1], fieldLanes<stride, f, m + 1>)), ...);
        return mixed;
    }

    template <size_t stride, size_t f, size_t... j>
    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) Float8 fieldOf (const Records<stride>& r, std::index_sequence<j...>) noexcept
    {
        const Float8 mixed = blendField<stride, f> (r, std::make_index_sequence<stride - 1> {});
        return _mm256_permutevar8x32_ps (mixed, _mm256_setr_epi32 (laneOfRecord<stride, f, j>...));
    }

    // Field f of the eight records.
    template <size_t f, size_t stride>
    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) Float8 fieldOf (const Records<stride>& r) noexcept
    {
        return fieldOf<stride, f> (r, std::make_index_sequence<8> {});
    }

    template <size_t stride, size_t f, size_t... m>
    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) void spreadField (Records<stride>& r, Float8 spread, std::index_sequence<m...>) noexcept
    {
        ((r.v[m] = _mm256_blend_ps (r.v[m], spread, fieldLanes<stride, f, m>)), ...);
    }

    template <size_t stride, size_t f, size_t... l>
    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) void setField (Records<stride>& r, Float8 values, std::index_sequence<l...>) noexcept
    {
        const Float8 spread = _mm256_permutevar8x32_ps (values, _mm256_setr_epi32 (recordInLane<stride, f, l>...));
        spreadField<stride, f> (r, spread, std::make_index_sequence<stride> {});
    }

    // Writes eight values into field f of the records.
    template <size_t f, size_t stride>
    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) void setField (Records<stride>& r, Float8 values) noexcept
    {
        setField<stride, f> (r, values, std::make_index_sequence<8> {});
    }

    template <size_t stride>
    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) Records<stride> loadRecords (const float* source) noexcept
    {
        Records<stride> r;
        for (size_t m = 0; m < stride; ++m)
            r.v[m] = _mm256_loadu_ps (source + 8 * m);
        return r;
    }

    template <size_t stride>
    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) void storeRecords (float* destination, const Records<stride>& r) noexcept
    {
        for (size_t m = 0; m < stride; ++m)
            _mm256_storeu_ps (destination + 8 * m, r.v[m]);
    }

    template <typename Record>
    constexpr size_t floatsIn = sizeof (Record) / sizeof (float);

    // Real and imaginary parts of eight complex values.
    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) void splitComplex (const Complex* source, Float8& re, Float8& im) noexcept
    {
        simd::Float8 real, imaginary;
        simd::loadInterleaved (reinterpret_cast<const float*> (source), real, imaginary);
        re = real;
        im = imaginary;
    }

    // Complex products of eight values at once, (ar + i ai) (br + i bi).
    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) void multiplyWide (Float8 ar, Float8 ai, Float8 br, Float8 bi, Float8& re, Float8& im) noexcept
    {
        re = _mm256_fmsub_ps (ar, br, _mm256_mul_ps (ai, bi));
        im = _mm256_fmadd_ps (ar, bi, _mm256_mul_ps (ai, br));
    }

    // The input and previous input (the first four floats of a band) of the eight bands at[0..7]:
    // one four-float load each and a transpose, cheaper here than gathering them float by float.
    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) void loadInputs (const float* row, const int* at, Float8& re, Float8& im, Float8& prevRe, Float8& prevIm) noexcept
    {
        constexpr size_t stride = sizeof (SpectralVoiceCore::Band) / sizeof (float);
        const auto pair = [ row, at ](size_t k) __attribute__ ((target ("avx2,fma")))
        {
            const __m128 low = _mm_loadu_ps (row + stride * (size_t) at[k]);
            return _mm256_insertf128_ps (_mm256_castps128_ps256 (low), _mm_loadu_ps (row + stride * (size_t) at[k + 4]), 1);
        };
        const Float8 r0 = pair (0), r1 = pair (1), r2 = pair (2), r3 = pair (3);
        const Float8 t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpackhi_ps (r0, r1);
        const Float8 t2 = _mm256_unpacklo_ps (r2, r3), t3 = _mm256_unpackhi_ps (r2, r3);
        re = _mm256_castpd_ps (_mm256_unpacklo_pd (_mm256_castps_pd (t0), _mm256_castps_pd (t2)));
        im = _mm256_castpd_ps (_mm256_unpackhi_pd (_mm256_castps_pd (t0), _mm256_castps_pd (t2)));
        prevRe = _mm256_castpd_ps (_mm256_unpacklo_pd (_mm256_castps_pd (t1), _mm256_castps_pd (t3)));
        prevIm = _mm256_castpd_ps (_mm256_unpackhi_pd (_mm256_castps_pd (t1), _mm256_castps_pd (t3)));
    }

    // The energies of the eight bands at[0..7], a row's records `stride` floats apart.
    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) Float8 energiesAt (const float* row, size_t stride, const int* at) noexcept
    {
        const auto e = [row, stride, at] (size_t k)
        { return row[stride * (size_t) at[k]]; };
        return _mm256_setr_ps (e (0), e (1), e (2), e (3), e (4), e (5), e (6), e (7));
    }

    // The two bands around eight fractional positions: their records' indices (rowStart is each
    // lane's first band) and whether each exists; neighbours outside 0..count-1 count as 0.
    struct Neighbours
    {
        Float8 fraction, lowValid, highValid;
        alignas (32) int lowAt[8], highAt[8];

        [[gnu::always_inline]] __attribute__ ((target ("avx2,fma"))) Neighbours (Float8 position, long count, __m256i rowStart) noexcept
        {
            const __m256i bandCount = _mm256_set1_epi32 ((int) count);
            const Float8 floor = _mm256_floor_ps (position);
            fraction = _mm256_sub_ps (position, floor);
            // Out of range (or too far out to convert) gives the lowest integer, below every band.
            const __m256i index = _mm256_cvttps_epi32 (floor);
            const __m256i low = _mm256_and_si256 (_mm256_cmpgt_epi32 (index, _mm256_set1_epi32 (-1)), _mm256_cmpgt_epi32 (bandCount, index));
            const __m256i high = _mm256_and_si256 (_mm256_cmpgt_epi32 (index, _mm256_set1_epi32 (-2)),
                                                   _mm256_cmpgt_epi32 (_mm256_sub_epi32 (bandCount, _mm256_set1_epi32 (1)), index));
            lowValid = _mm256_castsi256_ps (low);
            highValid = _mm256_castsi256_ps (high);
            // A missing neighbour reads the first record in its place and is masked off.
            _mm256_store_si256 (reinterpret_cast<__m256i*> (lowAt), _mm256_and_si256 (_mm256_add_epi32 (index, rowStart), low));
            _mm256_store_si256 (reinterpret_cast<__m256i*> (highAt),
                                _mm256_and_si256 (_mm256_add_epi32 (_mm256_add_epi32 (index, _mm256_set1_epi32 (1)), rowStart), high));
        }

        [[gnu::always_inline]] __attribute__ ((target ("avx2,fma"))) bool any() const noexcept
        {
            return _mm256_movemask_ps (_mm256_or_ps (lowValid, highValid)) != 0;
        }

        // The value at each position from the neighbours' values.
        [[gnu::always_inline]] __attribute__ ((target ("avx2,fma"))) Float8 lerp (Float8 low, Float8 high) const noexcept
        {
            low = _mm256_and_ps (low, lowValid);
            return _mm256_fmadd_ps (_mm256_sub_ps (_mm256_and_ps (high, highValid), low), fraction, low);
        }
    };

    // a * conj (b), eight at a time.
    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) void multiplyConjWide (Float8 ar, Float8 ai, Float8 br, Float8 bi, Float8& re, Float8& im) noexcept
    {
        re = _mm256_fmadd_ps (ar, br, _mm256_mul_ps (ai, bi));
        im = _mm256_fmsub_ps (ai, br, _mm256_mul_ps (ar, bi));
    }

    // The prediction of eight bands at a time: the bands' input positions are independent, so
    // their neighbours are gathered at once. The energies, which choose each band's loudest
    // channel, come out exactly as one band at a time computes them (the same fused steps); the
    // complex products may round differently.
    template <typename EnergyBand>
    __attribute__ ((target ("avx2,fma"))) void predictWide (const SpectralVoiceCore::MapEntry* map, size_t bands, const SpectralVoiceCore::Band* channelBands, const EnergyBand* energyBands, SpectralVoiceCore::Prediction* predictions, SpectralVoiceCore::VoiceBand* outputs, size_t firstChannel, size_t channelCount) noexcept
    {
        using Band = SpectralVoiceCore::Band;
        using Prediction = SpectralVoiceCore::Prediction;
        using VoiceBand = SpectralVoiceCore::VoiceBand;
        constexpr size_t bandFloats = floatsIn<Band>;
        constexpr size_t energyFloats = floatsIn<EnergyBand>;
        constexpr size_t energyOffset = offsetof (EnergyBand, inputEnergy) / sizeof (float);
        constexpr size_t predictionFloats = floatsIn<Prediction>;
        constexpr size_t outputFloats = floatsIn<VoiceBand>;
        static_assert (bandFloats == 5 && predictionFloats == 3 && outputFloats == 3);
        static_assert (offsetof (Band, input) == 0 && offsetof (Band, prevInput) == 2 * sizeof (float));
        static_assert (offsetof (Prediction, energy) == 0 && offsetof (Prediction, input) == sizeof (float));
        static_assert (offsetof (VoiceBand, output) == 0);

        const long count = (long) bands;
        const size_t channelEnd = firstChannel + channelCount;
        const Float8 zero = _mm256_setzero_ps();
        const Float8 one = _mm256_set1_ps (1.0f);
        const Float8 tiny = _mm256_set1_ps (1.0e-15f);

        size_t b = 0;
        for (; b + 8 <= bands; b += 8)
        {
            Float8 x, gradient;
            splitComplex (reinterpret_cast<const Complex*> (map + b), x, gradient);
            const Neighbours around (x, count, _mm256_setzero_si256());
            const bool anyValid = around.any();
            gradient = _mm256_max_ps (zero, gradient);

            for (size_t channel = firstChannel; channel < channelEnd; ++channel)
            {
                const auto* row = reinterpret_cast<const float*> (channelBands + channel * bands);
                const auto* energyRow = reinterpret_cast<const float*> (energyBands + channel * bands) + energyOffset;
                // The bands that map above the input spectrum (much of a lower voice's) read zeros.
                Float8 inRe = zero, inIm = zero, prevRe = zero, prevIm = zero, interpolatedEnergy = zero;
                if (anyValid)
                {
                    Float8 lowRe, lowIm, lowPrevRe, lowPrevIm, highRe, highIm, highPrevRe, highPrevIm;
                    loadInputs (row, around.lowAt, lowRe, lowIm, lowPrevRe, lowPrevIm);
                    loadInputs (row, around.highAt, highRe, highIm, highPrevRe, highPrevIm);
                    inRe = around.lerp (lowRe, highRe);
                    inIm = around.lerp (lowIm, highIm);
                    prevRe = around.lerp (lowPrevRe, highPrevRe);
                    prevIm = around.lerp (lowPrevIm, highPrevIm);
                    interpolatedEnergy = around.lerp (energiesAt (energyRow, energyFloats, around.lowAt), energiesAt (energyRow, energyFloats, around.highAt));
                }
                const Float8 energy = _mm256_mul_ps (gradient, interpolatedEnergy);

                auto* predictionRecords = reinterpret_cast<float*> (predictions + channel * bands + b);
                auto* outputRecords = reinterpret_cast<float*> (outputs + channel * bands + b);
                auto p = loadRecords<predictionFloats> (predictionRecords);
                auto o = loadRecords<outputFloats> (outputRecords);
                const Float8 prevEnergy = fieldOf<0> (p);

                // input * conj (previous), then the output times that.
                Float8 twistRe, twistIm;
                multiplyConjWide (inRe, inIm, prevRe, prevIm, twistRe, twistIm);
                Float8 advancedRe, advancedIm;
                multiplyWide (fieldOf<0> (o), fieldOf<1> (o), twistRe, twistIm, advancedRe, advancedIm);
                const Float8 scale = _mm256_div_ps (one, _mm256_add_ps (_mm256_max_ps (prevEnergy, energy), tiny));

                setField<0> (p, energy);
                setField<1> (p, inRe);
                setField<2> (p, inIm);
                setField<0> (o, _mm256_mul_ps (advancedRe, scale));
                setField<1> (o, _mm256_mul_ps (advancedIm, scale));
                storeRecords (predictionRecords, p);
                storeRecords (outputRecords, o);
            }
        }

        for (; b < bands; ++b)
            for (size_t channel = firstChannel; channel < channelEnd; ++channel)
                predictBand (map[b], count, channelBands + channel * bands, energyBands + channel * bands, predictions[channel * bands + b], outputs[channel * bands + b].output);
    }

    // Rotates the voice outputs of a row by the band rotations.
    __attribute__ ((target ("avx2,fma"))) void rotateWide (SpectralVoiceCore::VoiceBand* row, const Complex* rotation, size_t bands) noexcept
    {
        constexpr size_t stride = floatsIn<SpectralVoiceCore::VoiceBand>;
        static_assert (stride == 3 && offsetof (SpectralVoiceCore::VoiceBand, output) == 0);
        auto* data = reinterpret_cast<float*> (row);
        size_t b = 0;
        for (; b + 8 <= bands; b += 8)
        {
            auto r = loadRecords<stride> (data + stride * b);
            Float8 rotRe, rotIm, re, im;
            splitComplex (rotation + b, rotRe, rotIm);
            multiplyWide (fieldOf<0> (r), fieldOf<1> (r), rotRe, rotIm, re, im);
            setField<0> (r, re);
            setField<1> (r, im);
            storeRecords (data + stride * b, r);
        }
        for (; b < bands; ++b)
            row[b].output = multiply (row[b].output, rotation[b]);
    }
    // Eight consecutive map entries from their input bins and gradients.
    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) void storeEntries (SpectralVoiceCore::MapEntry* destination, Float8 inputBin, Float8 gradient) noexcept
    {
        const Float8 low = _mm256_unpacklo_ps (inputBin, gradient), high = _mm256_unpackhi_ps (inputBin, gradient);
        auto* out = reinterpret_cast<float*> (destination);
        _mm256_storeu_ps (out, _mm256_permute2f128_ps (low, high, 0x20));
        _mm256_storeu_ps (out + 8, _mm256_permute2f128_ps (low, high, 0x31));
    }

    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) Float8 bandNumbers (int first) noexcept
    {
        return _mm256_cvtepi32_ps (_mm256_add_epi32 (_mm256_set1_epi32 (first), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7)));
    }

    // The map below the first and above the last peak: every band moved by that peak's offset.
    // Same operations in the same order as one band at a time, so the same bits. Whole groups of
    // eight may run past `end` (not past `limit`): the ranges are written in ascending order and
    // the next range overwrites those entries.
    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) void mapWithOffset (SpectralVoiceCore::MapEntry* map, int begin, int end, int limit, SpectralVoiceCore::Peak peak) noexcept
    {
        int b = begin;
        for (; b < end && b + 8 <= limit; b += 8)
        {
            const Float8 inputBin = _mm256_sub_ps (_mm256_add_ps (bandNumbers (b), _mm256_set1_ps (peak.inputBin)), _mm256_set1_ps (peak.outputBin));
            storeEntries (map + b, inputBin, _mm256_set1_ps (1.0f));
        }
        for (; b < end; ++b)
            map[(size_t) b] = { (float) b + peak.inputBin - peak.outputBin, 1.0f };
    }

    // The map between two peaks: a smoothstep from one peak's offset to the next's, with the
    // divisions, multiplies and fused steps of the one-band code, in its order.
    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) void mapBetween (SpectralVoiceCore::MapEntry* map, int begin, int end, int limit, SpectralVoiceCore::Peak previous, SpectralVoiceCore::Peak next) noexcept
    {
        const float offset = previous.inputBin - previous.outputBin;
        const float span = (next.inputBin - next.outputBin) - offset;
        const float width = next.outputBin - previous.outputBin;
        const Float8 offsets = _mm256_set1_ps (offset), spans = _mm256_set1_ps (span), widths = _mm256_set1_ps (width);
        const Float8 start = _mm256_set1_ps (previous.outputBin), one = _mm256_set1_ps (1.0f);
        int b = begin;
        for (; b < end && b + 8 <= limit; b += 8)
        {
            const Float8 band = bandNumbers (b);
            const Float8 r = _mm256_div_ps (_mm256_sub_ps (band, start), widths);
            const Float8 h = _mm256_mul_ps (_mm256_mul_ps (r, r), _mm256_fnmadd_ps (r, _mm256_set1_ps (2.0f), _mm256_set1_ps (3.0f)));
            const Float8 inputBin = _mm256_fmadd_ps (h, spans, _mm256_add_ps (band, offsets));
            const Float8 bend = _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (r, _mm256_set1_ps (6.0f)), _mm256_sub_ps (one, r)), spans);
            storeEntries (map + b, inputBin, _mm256_add_ps (_mm256_div_ps (bend, widths), one));
        }
        for (; b < end; ++b)
        {
            const float r = ((float) b - previous.outputBin) / width;
            const float h = r * r * (3.0f - 2.0f * r);
            map[(size_t) b] = { (float) b + offset + h * span, 1.0f + 6.0f * r * (1.0f - r) * span / width };
        }
    }

    // The whole map from at least one peak, ranges in the order the one-band code writes them.
    __attribute__ ((target ("avx2,fma"))) void buildMapWide (SpectralVoiceCore::MapEntry* map, int bandCount, const SpectralVoiceCore::Peak* peaks, size_t peakCount) noexcept
    {
        mapWithOffset (map, 0, std::min (bandCount, (int) std::ceil (peaks[0].outputBin)), bandCount, peaks[0]);
        for (size_t i = 1; i < peakCount; ++i)
            mapBetween (map, std::max (0, (int) std::ceil (peaks[i - 1].outputBin)), std::min (bandCount, (int) std::ceil (peaks[i].outputBin)), bandCount, peaks[i - 1], peaks[i]);
        const auto& last = peaks[peakCount - 1];
        mapWithOffset (map, std::max (0, (int) last.outputBin), bandCount, bandCount, last);
    }

    // The runs of bands above the smoothed energy, eight bands to a comparison and 64 to a mask:
    // the bands between runs cost a bit each. Each run's sums add its bands up in order, the
    // weighted one by fused multiply-adds (the rounding this path's stored renderings were made
    // with); one division per run gives the centre. Returns the number of runs.
    __attribute__ ((target ("avx2,fma"))) size_t findRunsWide (const float* e, const float* smoothed, size_t bands, SpectralVoiceCore::Peak* peaks) noexcept
    {
        size_t count = 0;
        float weightedSum = 0.0f, sum = 0.0f;
        bool open = false;
        const auto close = [&]
        {
            peaks[count++].inputBin = weightedSum / sum;
            weightedSum = sum = 0.0f;
            open = false;
        };

        for (size_t base = 0; base < bands; base += 64)
        {
            const size_t width = std::min<size_t> (64, bands - base);
            uint64_t above = 0;
            size_t i = 0;
            for (; i + 8 <= width; i += 8)
            {
                const Float8 greater = _mm256_cmp_ps (_mm256_loadu_ps (e + base + i), _mm256_loadu_ps (smoothed + base + i), _CMP_GT_OQ);
                above |= (uint64_t) (uint32_t) _mm256_movemask_ps (greater) << i;
            }
            for (; i < width; ++i)
                above |= (uint64_t) (e[base + i] > smoothed[base + i] ? 1 : 0) << i;

            // A run left open by the word below ends here unless this word goes on with it.
            if (open && (above & 1) == 0)
                close();

            while (above != 0)
            {
                const auto first = (size_t) __builtin_ctzll (above);
                const uint64_t rest = ~(above >> first);
                const size_t end = rest == 0 ? 64 : first + (size_t) __builtin_ctzll (rest);
                for (size_t b = base + first; b < base + end; ++b)
                {
                    weightedSum = std::fma ((float) b, e[b], weightedSum);
                    sum += e[b];
                }
                open = true;
                if (end < width)
                    close();
                above = end >= 64 ? 0 : above & (~uint64_t { 0 } << end);
            }
        }
        if (open)
            close();
        return count;
    }

    // One voice's rows for the phase locking, the two channels one after the other.
    struct LockRows
    {
        const SpectralVoiceCore::MapEntry* map;
        const SpectralVoiceCore::Prediction* prediction;
        SpectralVoiceCore::VoiceBand* out;
    };

    // The inputs of a row at eight positions, linearly interpolated; rowStart is each lane's first
    // band in the channels' records, and neighbours outside 0..count-1 count as 0.
    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) void inputsAt (const float* bandRecords, __m256i rowStart, long count, Float8 position, Float8& re, Float8& im) noexcept
    {
        const Neighbours around (position, count, rowStart);
        Float8 lowRe, lowIm, lowPrevRe, lowPrevIm, highRe, highIm, highPrevRe, highPrevIm;
        loadInputs (bandRecords, around.lowAt, lowRe, lowIm, lowPrevRe, lowPrevIm);
        loadInputs (bandRecords, around.highAt, highRe, highIm, highPrevRe, highPrevIm);
        re = around.lerp (lowRe, highRe);
        im = around.lerp (lowIm, highIm);
    }

    // The terms of bands first .. first+7 of a two-channel voice into slot `at` of the terms.
    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) void lockTermsWide (const LockRows& rows, const SpectralVoiceCore::Band* channelBands, size_t bands, size_t L, float t, size_t first, const LockTerms& terms, size_t at) noexcept
    {
        constexpr size_t predictionFloats = floatsIn<SpectralVoiceCore::Prediction>;
        constexpr size_t outputFloats = floatsIn<SpectralVoiceCore::VoiceBand>;
        const auto* prediction = reinterpret_cast<const float*> (rows.prediction);
        const auto* out = reinterpret_cast<const float*> (rows.out);
        const auto* bandRecords = reinterpret_cast<const float*> (channelBands);
        const long count = (long) bands;

        // The loudest channel of each band; a tie keeps the first, as the one-band form does.
        const auto p0 = loadRecords<predictionFloats> (prediction + predictionFloats * first);
        const auto p1 = loadRecords<predictionFloats> (prediction + predictionFloats * (bands + first));
        const Float8 energy0 = fieldOf<0> (p0), energy1 = fieldOf<0> (p1);
        const Float8 louder = _mm256_cmp_ps (energy1, energy0, _CMP_GT_OQ);
        const auto pick = [louder](Float8 a, Float8 b) __attribute__ ((target ("avx2,fma")))
        {
            return _mm256_blendv_ps (a, b, louder);
        };
        const Float8 pRe = pick (fieldOf<1> (p0), fieldOf<1> (p1)), pIm = pick (fieldOf<2> (p0), fieldOf<2> (p1));
        const Float8 qRe = pick (fieldOf<1> (p1), fieldOf<1> (p0)), qIm = pick (fieldOf<2> (p1), fieldOf<2> (p0));
        const Float8 headEnergy = pick (energy0, energy1), otherEnergy = pick (energy1, energy0);
        const __m256i rowStart = _mm256_and_si256 (_mm256_castps_si256 (louder), _mm256_set1_epi32 ((int) bands));

        const Float8 steps = _mm256_set1_ps ((float) L), shift = _mm256_set1_ps (t);
        Float8 x, gradient;
        splitComplex (reinterpret_cast<const Complex*> (rows.map + first), x, gradient);

        Float8 inRe, inIm, belowRe, belowIm, longRe, longIm;
        inputsAt (bandRecords, rowStart, count, _mm256_sub_ps (x, shift), inRe, inIm);
        multiplyConjWide (pRe, pIm, inRe, inIm, belowRe, belowIm);
        inputsAt (bandRecords, rowStart, count, _mm256_fnmadd_ps (steps, shift, x), inRe, inIm);
        multiplyConjWide (pRe, pIm, inRe, inIm, longRe, longIm);

        // A band above, in the loudest channel: out * conj (its input * conj (the input there)).
        const auto termAbove = [&](size_t distance, Float8 position, Float8 & re, Float8 & im) __attribute__ ((target ("avx2,fma"), always_inline))
        {
            const size_t band = first + distance;
            const auto a0 = loadRecords<predictionFloats> (prediction + predictionFloats * band);
            const auto a1 = loadRecords<predictionFloats> (prediction + predictionFloats * (bands + band));
            const auto o0 = loadRecords<outputFloats> (out + outputFloats * band);
            const auto o1 = loadRecords<outputFloats> (out + outputFloats * (bands + band));
            Float8 aRe, aIm, twistRe, twistIm;
            inputsAt (bandRecords, rowStart, count, position, aRe, aIm);
            multiplyConjWide (pick (fieldOf<1> (a0), fieldOf<1> (a1)), pick (fieldOf<2> (a0), fieldOf<2> (a1)), aRe, aIm, twistRe, twistIm);
            multiplyConjWide (pick (fieldOf<0> (o0), fieldOf<0> (o1)), pick (fieldOf<1> (o0), fieldOf<1> (o1)), twistRe, twistIm, re, im);
        };
        Float8 upRe, upIm, upLongRe, upLongIm, next, unused;
        splitComplex (reinterpret_cast<const Complex*> (rows.map + first + 1), next, unused);
        termAbove (1, _mm256_sub_ps (next, shift), upRe, upIm);
        splitComplex (reinterpret_cast<const Complex*> (rows.map + first + L), next, unused);
        termAbove (L, _mm256_fnmadd_ps (steps, shift, next), upLongRe, upLongIm);

        // Band 0 has nothing below it, bands under L nothing L below.
        const Float8 band = bandNumbers ((int) first);
        const Float8 hasBelow = _mm256_cmp_ps (band, _mm256_set1_ps (1.0f), _CMP_GE_OQ);
        const Float8 hasLong = _mm256_cmp_ps (band, steps, _CMP_GE_OQ);

        Float8 otherRe, otherIm;
        multiplyConjWide (qRe, qIm, pRe, pIm, otherRe, otherIm);
        const Float8 otherNorm = _mm256_fmadd_ps (otherRe, otherRe, _mm256_mul_ps (otherIm, otherIm));

        const auto put = [&terms, at ](LockTerms::Field f, Float8 v) __attribute__ ((target ("avx2,fma")))
        {
            _mm256_storeu_ps (terms[f] + at, v);
        };
        put (LockTerms::belowRe, _mm256_and_ps (belowRe, hasBelow));
        put (LockTerms::belowIm, _mm256_and_ps (belowIm, hasBelow));
        put (LockTerms::longRe, _mm256_and_ps (longRe, hasLong));
        put (LockTerms::longIm, _mm256_and_ps (longIm, hasLong));
        put (LockTerms::upRe, _mm256_add_ps (upRe, upLongRe));
        put (LockTerms::upIm, _mm256_add_ps (upIm, upLongIm));
        const Float8 headRoot = _mm256_sqrt_ps (headEnergy), otherRoot = _mm256_sqrt_ps (otherEnergy);
        const Float8 inverse = _mm256_div_ps (_mm256_set1_ps (1.0f), _mm256_sqrt_ps (otherNorm));
        const Float8 unitRe = _mm256_mul_ps (otherRe, inverse), unitIm = _mm256_mul_ps (otherIm, inverse);
        const Float8 rootRatio = _mm256_div_ps (otherRoot, headRoot);
        put (LockTerms::unitRe, unitRe);
        put (LockTerms::unitIm, unitIm);
        put (LockTerms::derivedRe, _mm256_mul_ps (unitRe, rootRatio));
        put (LockTerms::derivedIm, _mm256_mul_ps (unitIm, rootRatio));
        put (LockTerms::headRoot, headRoot);
        put (LockTerms::otherRoot, otherRoot);
        put (LockTerms::derivedNorm, _mm256_mul_ps (headEnergy, otherNorm));
        put (LockTerms::loudest, _mm256_castsi256_ps (_mm256_and_si256 (_mm256_castps_si256 (louder), _mm256_set1_epi32 (1))));
    }

    // The same terms one band at a time, for the bands at the ends of the spectrum.
    inline void lockTermsBand (const LockRows& rows, const SpectralVoiceCore::Band* channelBands, size_t bands, size_t L, float t, size_t n, const LockTerms& terms, size_t at) noexcept
    {
        const auto* prediction = rows.prediction;
        const size_t m = prediction[bands + n].energy > prediction[n].energy ? 1 : 0;
        const size_t row = m * bands;
        const auto* input = channelBands + row;
        const long count = (long) bands;
        const auto& p = prediction[row + n];
        const auto& q = prediction[(1 - m) * bands + n];
        const float x = rows.map[n].inputBin;

        Complex below {}, longBelow {}, up {};
        if (n > 0)
            below = multiplyConj (p.input, inputAt (input, count, x - t));
        if (n >= L)
            longBelow = multiplyConj (p.input, inputAt (input, count, x - (float) L * t));
        if (n + 1 < bands)
            up += multiplyConj (rows.out[row + n + 1].output, multiplyConj (prediction[row + n + 1].input, inputAt (input, count, rows.map[n + 1].inputBin - t)));
        if (n + L < bands)
            up += multiplyConj (rows.out[row + n + L].output, multiplyConj (prediction[row + n + L].input, inputAt (input, count, rows.map[n + L].inputBin - (float) L * t)));
        const Complex other = multiplyConj (q.input, p.input);

        terms[LockTerms::belowRe][at] = below.real();
        terms[LockTerms::belowIm][at] = below.imag();
        terms[LockTerms::longRe][at] = longBelow.real();
        terms[LockTerms::longIm][at] = longBelow.imag();
        terms[LockTerms::upRe][at] = up.real();
        terms[LockTerms::upIm][at] = up.imag();
        const float otherNorm = energyOf (other);
        const Complex unit = other * (1.0f / std::sqrt (otherNorm));
        const Complex derived = unit * (std::sqrt (q.energy) / std::sqrt (p.energy));
        terms[LockTerms::unitRe][at] = unit.real();
        terms[LockTerms::unitIm][at] = unit.imag();
        terms[LockTerms::derivedRe][at] = derived.real();
        terms[LockTerms::derivedIm][at] = derived.imag();
        terms[LockTerms::headRoot][at] = std::sqrt (p.energy);
        terms[LockTerms::otherRoot][at] = std::sqrt (q.energy);
        terms[LockTerms::derivedNorm][at] = p.energy * otherNorm;
        const auto loudest = (int) m;
        std::memcpy (terms[LockTerms::loudest] + at, &loudest, sizeof (loudest));
    }

    // What the walk up the bands carries from one band to the next.
    struct LockWalk
    {
        // The band's phase and 1 / |phase| in two factors: the processor's estimate and its Newton step.
        Complex phase;
        float estimate = 0.0f, newton = 0.0f;
        // The band's loudest channel, the square roots of both channels' energies and the ratio of
        // the other channel's input to the loudest one's, brought to unit length.
        Complex otherUnit;
        float headRoot = 0.0f, otherRoot = 0.0f;
        size_t loudest = 0;
        // The band below left no usable phase (or none is known yet): take its stored output.
        bool fromStored = true;
    };

    [[gnu::always_inline]] inline __attribute__ ((target ("avx2,fma"))) void lockBand (LockWalk& walk, const LockRows& rows, size_t bands, size_t L, size_t n, const LockTerms& terms, size_t at) noexcept
    {
        const auto term = [&terms, at] (LockTerms::Field re, LockTerms::Field im)
        { return Complex { terms[re][at], terms[im][at] }; };
        int loudest;
        std::memcpy (&loudest, terms[LockTerms::loudest] + at, sizeof (loudest));
        const auto m = (size_t) loudest;
        const size_t row = m * bands, otherRow = (1 - m) * bands;
        auto* out = rows.out;

        Complex phase = term (LockTerms::upRe, LockTerms::upIm);
        if (n >= L)
            phase = multiply (out[row + n - L].output, term (LockTerms::longRe, LockTerms::longIm)) + phase;
        if (n > 0)
        {
            const Complex below = term (LockTerms::belowRe, LockTerms::belowIm);
            if (walk.fromStored)
                phase += multiply (out[row + n - 1].output, below);
            else
            {
                // The band below's output is its phase over |phase| times sqrt (its energy); after
                // a channel switch, the other channel's is that turned by the ratio of the channels
                // and scaled to that channel's energy. The energies' roots join after the product
                // with the phase, which they could make overflow on loud input.
                const bool same = m == walk.loudest;
                const Complex factor = same ? below : multiply (walk.otherUnit, below);
                const float scale = (same ? walk.headRoot : walk.otherRoot) * walk.estimate;
                const Complex carried = multiply (walk.phase, factor) * scale;
                phase = { phase.real() + carried.real() * walk.newton, phase.imag() + carried.imag() * walk.newton };
            }
        }

        // makeOutput's arithmetic with the square roots of the energies already taken; a phase
        // that vanishes or overflows takes makeOutput itself.
        const auto usable = [] (float norm)
        { return norm > 1.0e-15f && norm < std::numeric_limits<float>::max(); };
        const float root = terms[LockTerms::headRoot][at];
        const float norm = energyOf (phase);
        Complex head;
        walk.fromStored = ! usable (norm);
        if (! walk.fromStored)
        {
            const float estimate = _mm_cvtss_f32 (_mm_rsqrt_ss (_mm_set_ss (norm)));
            const float newton = 1.5f - 0.5f * norm * estimate * estimate;
            head = phase * (root * (estimate * newton));
            walk.estimate = estimate;
            walk.newton = newton;
        }
        else
            head = makeOutput (rows.prediction[row + n], phase);
        out[row + n].output = head;

        // The other channel's output has the loudest one's direction turned by the ratio of the
        // inputs and its own energy: one product, without waiting for a normalisation of its own.
        // Where that product would vanish or overflow, and after an unusable phase, it takes
        // makeOutput's own path.
        if (! walk.fromStored && usable (terms[LockTerms::derivedNorm][at]))
            out[otherRow + n].output = multiply (head, term (LockTerms::derivedRe, LockTerms::derivedIm));
        else
        {
            const auto& q = rows.prediction[otherRow + n];
            out[otherRow + n].output = makeOutput (q, multiply (head, multiplyConj (q.input, rows.prediction[row + n].input)));
            walk.fromStored = true;
        }

        walk.phase = phase;
        walk.loudest = m;
        walk.headRoot = root;
        walk.otherRoot = terms[LockTerms::otherRoot][at];
        walk.otherUnit = term (LockTerms::unitRe, LockTerms::unitIm);
    }

    // Phase locking eight bands at a time where it can, in two halves. The first gathers, for a
    // range of bands, everything that does not wait on the bands just locked: the loudest channel,
    // the products with the inputs around each band's position and the terms from the bands above
    // (not yet locked this frame). The second walks up the bands with what is left, one band
    // waiting on the one below.
    //
    // The walk keeps each band's phase before its normalisation and hands the next band that
    // phase times the factor that normalises it, instead of the normalised output: the same
    // product in another order, but the next band no longer waits for the output to be scaled.
    // A band that follows a channel switch takes the other channel's output the same way: its
    // length is known from the energies alone, so it need not wait for that output's own
    // normalisation either. Outputs are stored exactly as the one-band form computes them from
    // the phase; where a phase vanishes (or overflows) the next band takes the stored output.
    //
    // Bands begin .. end-1 of the voices, two channels each; the voices' walks are interleaved so
    // that one voice's arithmetic fills the time another waits on its band below.
    __attribute__ ((target ("avx2,fma"))) void lockPhasesWide (const LockRows* rows, const LockTerms* terms, size_t voiceCount, const SpectralVoiceCore::Band* channelBands, size_t bands, size_t L, size_t begin, size_t end, float t) noexcept
    {
        for (size_t k = 0; k < voiceCount; ++k)
        {
            size_t n = begin;
            for (; n + 8 <= end && n + L + 8 <= bands; n += 8)
                lockTermsWide (rows[k], channelBands, bands, L, t, n, terms[k], n - begin);
            for (; n < end; ++n)
                lockTermsBand (rows[k], channelBands, bands, L, t, n, terms[k], n - begin);
        }

        if (voiceCount == 1)
        {
            LockWalk walk;
            for (size_t n = begin; n < end; ++n)
                lockBand (walk, rows[0], bands, L, n, terms[0], n - begin);
            return;
        }

        std::array<LockWalk, SpectralVoiceCore::numVoices> walks;
        for (size_t n = begin; n < end; ++n)
            for (size_t k = 0; k < voiceCount; ++k)
                lockBand (walks[k], rows[k], bands, L, n, terms[k], n - begin);
    }
#endif

    template <typename Bands>
    void zeroBands (Bands& bands) noexcept
    {
        std::fill (bands.begin(), bands.end(), typename Bands::value_type {});
    }
} // namespace

SpectralVoiceCore::SpectralVoiceCore (uint32_t randomSeed)
    : randomEngine (randomSeed)
{
    transposeRatio.fill (1.0f);
    tonalityLimit.fill (1.0f);
    voiceActive.fill (true);
    activeVoiceCount = numVoices;
    for (int v = 0; v < numVoices; ++v)
        activeVoices[(size_t) v] = v;
}

void SpectralVoiceCore::configure (int channelCount, int blockSamples, int intervalSamples, bool split)
{
    splitComputation = split;
    channels = (size_t) channelCount;
    blockLength = (size_t) blockSamples;
    interval = (size_t) intervalSamples;

    analysis.configure (channels, channels, blockLength, interval + 1);
    analysis.setInterval (interval);
    analysis.reset (primedWindowWeight);
    stashedInput = analysis.getInputState();

    for (int v = 0; v < numVoices; ++v)
    {
        auto& stft = synthesis[(size_t) v];
        stft.configure (channels, channels, blockLength, interval + 1);
        stft.setInterval (interval);
        stft.reset (primedWindowWeight);
        stashedOutput[(size_t) v] = stft.getOutputState();
    }

    bands = analysis.getBands();
    fftSize = analysis.getFftSize();
    channelBands.assign (channels * bands, {});
    for (int v = 0; v < numVoices; ++v)
    {
        voiceBands[(size_t) v].assign (channels * bands, {});
        outputMap[(size_t) v].assign (bands, {});
        predictions[(size_t) v].assign (channels * bands, {});
    }
    // One slot more than the most runs there can be: every band writes into the next free one.
    peaks.assign (bands / 2 + 2, {});
    energy.assign (bands, 0.0f);
    smoothedEnergy.assign (bands, 0.0f);
    formantMetric.assign (bands + 2, 0.0f);
    longStep = std::max (1, (int) std::lround ((float) fftSize / (float) interval));
    // A range of the phase locking is an eighth of the bands, rounded up.
    lockTermsCapacity = simd::wideVectorsAvailable() ? bands / 8 + 1 : 0;
    lockTerms.assign (numVoices * LockTerms::fieldCount * lockTermsCapacity, 0.0f);

    // One interval's phase advance at each band centre, by the same running product every block
    // would compute.
    const float theta0 = voiceTwoPi * (0.5f / (float) fftSize) * (float) interval;
    const float deltaTheta = voiceTwoPi * (1.5f / (float) fftSize - 0.5f / (float) fftSize) * (float) interval;
    const Complex delta = std::polar (1.0f, deltaTheta);
    bandRotation.resize (bands);
    Complex rotation = std::polar (1.0f, theta0);
    for (auto& r : bandRotation)
    {
        r = rotation;
        rotation = multiply (rotation, delta);
    }

    clearBlockState();
}

void SpectralVoiceCore::reset() noexcept
{
    analysis.reset (primedWindowWeight);
    stashedInput = analysis.getInputState();
    for (size_t v = 0; v < numVoices; ++v)
    {
        synthesis[v].reset (primedWindowWeight);
        stashedOutput[v] = synthesis[v].getOutputState();
    }
    clearBands();

    prevInputOffset = -1;
    silenceSamples = 0;
    clearBlockState();
    frequencyEstimateWeighted = 0.0f;
    frequencyEstimateWeight = 0.0f;
}

void SpectralVoiceCore::clearBlockState() noexcept
{
    samplesSinceBlock = noBlock;
    blockSteps = stepsDone = 0;
    newSpectrum = reanalysePrediction = mappedFrequencies = processFormants = false;
    timeFactor = 0.0f;
}

void SpectralVoiceCore::clearBands() noexcept
{
    zeroBands (channelBands);
    for (auto& voice : voiceBands)
        zeroBands (voice);
}

uint64_t SpectralVoiceCore::splitStepTarget (uint64_t samplesSinceBlock, size_t interval, uint64_t blockSteps) noexcept
{
    const float fraction = (float) (samplesSinceBlock + 1) / (float) interval;
    return std::min (blockSteps, (uint64_t) (fraction * ((float) blockSteps + 0.999f)));
}

void SpectralVoiceCore::process (const float* const* inputs, int inputSamples, VoiceBuffers& voiceOutputs, int outputSamples) noexcept
{
    inputCopied = 0;

    const bool silent = isSilent (inputs, inputSamples);

    if (silent && silenceSamples >= 2 * (uint64_t) blockLength)
    {
        bypassSilence (inputs, inputSamples, voiceOutputs, outputSamples);
        return;
    }

    if (silent)
    {
        silenceSamples += (uint64_t) std::max (0, inputSamples);
    }
    else
    {
        silenceResetArmed = true;
        silenceSamples = 0;
    }

    // In split mode the steps write the live synthesis state while the output is read from the
    // stash, so output can be read in runs between block starts.
    int runStart = 0;
    for (int o = 0; o < outputSamples; ++o)
    {
        if (samplesSinceBlock >= interval)
        {
            readVoiceOutputs (voiceOutputs, runStart, o);
            runStart = o;
            startBlock (inputs, o, inputSamples, outputSamples);
        }

        const auto target = splitComputation ? splitStepTarget (samplesSinceBlock, interval, blockSteps)
                                             : (samplesSinceBlock == 0 ? blockSteps : 0);
        for (; stepsDone < target; ++stepsDone)
            runBlockStep (stepsDone);

        ++samplesSinceBlock;
    }
    readVoiceOutputs (voiceOutputs, runStart, outputSamples);

    copyInput (inputs, inputSamples);
    prevInputOffset -= inputSamples;
}

bool SpectralVoiceCore::isSilent (const float* const* inputs, int inputSamples) const noexcept
{
    constexpr float threshold = 1.0e-15f;

    // A sum of squares never falls below any of its terms, so one sample whose square reaches the
    // threshold settles it, and an audible block rarely gets past its first samples. Only a block
    // without one needs the sum itself.
    bool anyLoud = false;
    for (size_t c = 0; c < channels && ! anyLoud; ++c)
        anyLoud = std::any_of (inputs[c], inputs[c] + std::max (0, inputSamples), [] (float x)
                               { return x * x >= threshold; });
    if (anyLoud)
        return false;

    float sumOfSquares = 0.0f;
    for (size_t c = 0; c < channels; ++c)
        for (int i = 0; i < inputSamples; ++i)
            sumOfSquares += inputs[c][i] * inputs[c][i];
    return sumOfSquares < threshold;
}

void SpectralVoiceCore::bypassSilence (const float* const* inputs, int inputSamples, VoiceBuffers& voiceOutputs, int outputSamples) noexcept
{
    if (silenceResetArmed)
    {
        silenceResetArmed = false;
        clearBlockState();
        clearBands();
    }

    for (size_t v = 0; v < numVoices; ++v)
    {
        if (! voiceActive[v])
            continue;
        for (int c = 0; c < (int) channels; ++c)
        {
            float* out = voiceOutputs[v].getWritePointer (c);
            for (int i = 0; i < outputSamples; ++i)
                out[i] = inputSamples < 1 ? 0.0f : inputs[c][i % inputSamples];
        }
    }

    copyInput (inputs, inputSamples);
}

void SpectralVoiceCore::copyInput (const float* const* inputs, int to) noexcept
{
    const int count = std::min (to - inputCopied, (int) (interval + blockLength));
    if (count > 0)
    {
        for (size_t c = 0; c < channels; ++c)
            analysis.writeInput (c, 0, (size_t) count, inputs[c] + (to - count));
        analysis.advanceInput ((size_t) count);
    }
    inputCopied = to;
}

void SpectralVoiceCore::startBlock (const float* const* inputs, int outputIndex, int inputSamples, int outputSamples) noexcept
{
    stepsDone = blockSteps = samplesSinceBlock = 0;

    const int inputOffset = (int) std::lround ((float) outputIndex * (float) inputSamples / (float) outputSamples);
    const int inputInterval = inputOffset - prevInputOffset;
    prevInputOffset = inputOffset;

    copyInput (inputs, inputOffset);

    // Without split computation every step runs right here, on input and output that have not
    // moved on, so only split computation needs the stashed copies.
    if (splitComputation)
    {
        stashedInput = analysis.getInputState();
        for (size_t v = 0; v < numVoices; ++v)
        {
            if (! voiceActive[v])
                continue;
            stashedOutput[v] = synthesis[v].getOutputState();
            synthesis[v].moveOutput (interval);
        }
    }

    newSpectrum = inputInterval > 0;
    mappedFrequencies = std::any_of (transposeRatio.begin(), transposeRatio.end(), [] (float r)
                                     { return r != 1.0f; });
    reanalysePrediction = newSpectrum && std::abs (inputInterval - (int) interval) > 1;

    const uint64_t analysisSteps = channels + 1;
    if (newSpectrum)
        blockSteps += analysisSteps * (reanalysePrediction ? 2 : 1);

    processFormants = formantFactor != 1.0f || (formantCompensation && mappedFrequencies);
    timeFactor = (float) interval / (float) std::max (1, inputInterval);

    activeVoiceCount = 0;
    for (int v = 0; v < numVoices; ++v)
        if (voiceActive[(size_t) v])
            activeVoices[(size_t) activeVoiceCount++] = v;

    const uint64_t voices = (uint64_t) activeVoiceCount;
    spectrumSteps = (newSpectrum ? channels : 0) + (mappedFrequencies ? 4 : 0) + voices + (processFormants ? 3 * voices : 0)
                    + voices * channels + 8 * voices + (newSpectrum ? 1 : 0);
    blockSteps += spectrumSteps + 1 + channels;
}

void SpectralVoiceCore::analyseStashed (size_t channel, size_t samplesInPast) noexcept
{
    if (! splitComputation)
        return analysis.analyse (channel, samplesInPast);

    std::swap (analysis.getInputState(), stashedInput);
    analysis.analyse (channel, samplesInPast);
    std::swap (analysis.getInputState(), stashedInput);
}

// Steps 0 .. channels-1 analyse one channel each; step `channels` copies the spectra into the bands.
bool SpectralVoiceCore::runAnalysisStep (uint64_t step, size_t samplesInPast, std::complex<float> Band::*field) noexcept
{
    if (step < channels)
    {
        analyseStashed ((size_t) step, samplesInPast);
        return true;
    }
    if (step > channels)
        return false;

    for (size_t c = 0; c < channels; ++c)
    {
        const auto* spectrum = analysis.getSpectrum (c);
        for (size_t b = 0; b < bands; ++b)
            channelBands[c * bands + b].*field = spectrum[b];
    }
    return true;
}

void SpectralVoiceCore::runBlockStep (uint64_t step) noexcept
{
    // Reanalysis of the previous frame, then analysis of the current one.
    if (newSpectrum && reanalysePrediction)
    {
        if (runAnalysisStep (step, interval, &Band::prevInput))
            return;
        step -= channels + 1;
    }
    if (newSpectrum)
    {
        if (runAnalysisStep (step, 0, &Band::input))
            return;
        step -= channels + 1;
    }

    if (step < spectrumSteps)
    {
        processSpectrumStep ((size_t) step);
        return;
    }
    step -= spectrumSteps;

    if (step == 0)
    {
        for (size_t v = 0; v < numVoices; ++v)
        {
            if (! voiceActive[v])
                continue;
            for (size_t c = 0; c < channels; ++c)
            {
                Complex* spectrum = synthesis[v].getSpectrum (c);
                const VoiceBand* source = voiceBands[v].data() + c * bands;
                for (size_t b = 0; b < bands; ++b)
                    copyComplex (spectrum[b], source[b].output);
            }
        }
        return;
    }

    const size_t channel = (size_t) step - 1;
    for (size_t v = 0; v < numVoices; ++v)
        if (voiceActive[v])
            synthesis[v].synthesise (channel);
}

void SpectralVoiceCore::readVoiceOutputs (VoiceBuffers& voiceOutputs, int from, int to) noexcept
{
    const int count = to - from;
    if (count <= 0)
        return;

    for (size_t v = 0; v < numVoices; ++v)
    {
        auto& buffer = voiceOutputs[v];
        if (! voiceActive[v])
        {
            for (int c = 0; c < (int) channels; ++c)
                std::fill_n (buffer.getWritePointer (c) + from, count, 0.0f);
            continue;
        }

        auto& stft = synthesis[v];
        if (splitComputation)
            std::swap (stft.getOutputState(), stashedOutput[v]);
        for (int c = 0; c < (int) channels; ++c)
            stft.readOutput ((size_t) c, 0, (size_t) count, buffer.getWritePointer (c) + from);
        stft.moveOutput ((size_t) count);
        if (splitComputation)
            std::swap (stft.getOutputState(), stashedOutput[v]);
    }
}

float SpectralVoiceCore::bandToFreq (float band) const noexcept
{
    return (band + 0.5f) / (float) fftSize;
}

float SpectralVoiceCore::freqToBand (float freq) const noexcept
{
    return freq * (float) fftSize - 0.5f;
}

// Below the tonality limit a partial is scaled by the ratio; above it, it is shifted by as much as
// the limit itself moves.
float SpectralVoiceCore::mapFreq (int voice, float freq) const noexcept
{
    const float ratio = transposeRatio[(size_t) voice];
    const float limit = tonalityLimit[(size_t) voice];
    return freq > limit ? freq + (ratio - 1.0f) * limit : ratio * freq;
}

void SpectralVoiceCore::processSpectrumStep (size_t step) noexcept
{
    const size_t voices = (size_t) activeVoiceCount;
    const auto voiceAt = [this] (size_t index)
    { return activeVoices[index]; };

    if (newSpectrum)
    {
        if (step < channels)
            return rotatePhases (step);
        step -= channels;
    }
    if (mappedFrequencies)
    {
        if (step < 4)
            return smoothEnergy (step);
        step -= 4;
    }
    if (step < voices)
    {
        findPeaks (voiceAt (step), step == 0);
        return buildOutputMap (voiceAt (step));
    }
    step -= voices;
    if (processFormants)
    {
        if (step < 3 * voices)
            return formantStep (voiceAt (step / 3), step % 3);
        step -= 3 * voices;
    }
    if (step < voices * channels)
    {
        // Without split computation the first channel's step runs every channel, sharing the
        // position of each band in the input between them.
        const size_t channel = step % channels;
        if (splitComputation)
            return predict (voiceAt (step / channels), channel, 1);
        if (channel == 0)
            predict (voiceAt (step / channels), 0, channels);
        return;
    }
    step -= voices * channels;
    if (step < 8 * voices)
        return verticalPhase (voiceAt (step / 8), step % 8);
    step -= 8 * voices;

    if (newSpectrum && step == 0)
        for (auto& band : channelBands)
            copyComplex (band.prevInput, band.input);
}

// Advances the stored phases by one interval at each band's centre frequency.
ZU_MULTI_TARGET void SpectralVoiceCore::rotatePhases (size_t channel) noexcept
{
    const auto rotate = [this] (auto* row, auto field)
    {
        for (size_t b = 0; b < bands; ++b)
            row[b].*field = multiply (row[b].*field, bandRotation[b]);
    };

    rotate (channelBands.data() + channel * bands, &Band::prevInput);
#if ZU_FLOAT_VECTOR_WIDE
    // The voices' rows, three floats a band, go eight bands to three vectors.
    if (simd::wideVectorsAvailable())
    {
        for (size_t v = 0; v < numVoices; ++v)
            if (voiceActive[v])
                rotateWide (voiceBands[v].data() + channel * bands, bandRotation.data(), bands);
        return;
    }
#endif
    for (size_t v = 0; v < numVoices; ++v)
        if (voiceActive[v])
            rotate (voiceBands[v].data() + channel * bands, &VoiceBand::output);
}

ZU_MULTI_TARGET void SpectralVoiceCore::smoothEnergy (size_t subStep) noexcept
{
    if (subStep == 0)
    {
        for (size_t b = 0; b < bands; ++b)
        {
            float sum = 0.0f;
            for (size_t c = 0; c < channels; ++c)
            {
                auto& band = channelBands[c * bands + b];
                band.inputEnergy = energyOf (band.input);
                sum += band.inputEnergy;
            }
            energy[b] = sum;
        }
        smoothedEnergy = energy;
        smoothingState = 0.0f;
        return;
    }

    if (subStep > 2)
        return;

    // One backward and one forward pass; the state runs on between the passes and the sub-steps.
    // s + (x - s) * slew as s * keep + x * slew: the running state then waits on one multiply-add
    // per band (where the processor fuses them) instead of three dependent operations.
    const float slew = 1.0f / (0.5f * ((float) fftSize / (float) interval) + 1.0f);
    const float keep = 1.0f - slew;
    float s = smoothingState;
    float* e = smoothedEnergy.data();

    // Four bands at a time: within a group each band's state is its own input plus the decayed
    // inputs before it (two shifted multiply-adds), plus the decayed state the group starts from,
    // so the chain from group to group is one multiply-add long.
    using simd::Float4;
    const float keep2 = keep * keep;
    const Float4 carry { keep, keep2, keep2 * keep, keep2 * keep2 };
    auto step = [&] (float& x)
    {
        s = s * keep + x * slew;
        x = s;
    };
    // Four bands in the order the pass meets them (lane 0 first).
    auto groupStep = [&] (Float4 x)
    {
        Float4 y = x * slew;
        y += keep * Float4 { 0.0f, y[0], y[1], y[2] };
        y += keep2 * Float4 { 0.0f, 0.0f, y[0], y[1] };
        y += carry * s;
        s = y[3];
        return y;
    };
    const size_t tail = bands % 4;
    for (size_t b = bands; b-- > bands - tail;)
        step (e[b]);
    // Backwards, lane 0 is the highest band of the group.
    for (size_t b = bands - tail; b >= 4; b -= 4)
        simd::store (e + b - 4, simd::reversed (groupStep (simd::reversed (simd::load (e + b - 4, Float4 {})))));
    for (size_t b = 0; b + 4 <= bands; b += 4)
        simd::store (e + b, groupStep (simd::load (e + b, Float4 {})));
    for (size_t b = bands - tail; b < bands; ++b)
        step (e[b]);
    smoothingState = s;
}

// Every run of bands above the smoothed energy is one partial, at its energy-weighted centre.
ZU_MULTI_TARGET void SpectralVoiceCore::findPeaks (int voice, bool firstVoice) noexcept
{
    // Where the partials lie in the input is the same for every voice; only their targets differ.
    if (firstVoice)
        peakCount = findRuns (energy.data(), smoothedEnergy.data(), bands, peaks.data());

    for (size_t i = 0; i < peakCount; ++i)
        peaks[i].outputBin = freqToBand (mapFreq (voice, bandToFreq (peaks[i].inputBin)));
}

size_t SpectralVoiceCore::findRuns (const float* e, const float* smoothed, size_t bands, Peak* peaks) noexcept
{
#if ZU_FLOAT_VECTOR_WIDE
    if (simd::wideVectorsAvailable())
        return findRunsWide (e, smoothed, bands, peaks);
#endif

    // Runs end where the spectrum says, which no branch predictor follows: every band updates the
    // run's sums by selects and writes the run's centre to the next free slot, which it claims
    // only where the run ends.
    size_t count = 0;
    float weightedSum = 0.0f, sum = 0.0f;
    bool above = bands > 0 && e[0] > smoothed[0];
    for (size_t b = 0; b < bands; ++b)
    {
        const bool nextAbove = b + 1 < bands && e[b + 1] > smoothed[b + 1];
        // Times 1 inside a run and 0 outside, where a select would become a branch again.
        const float inRun = above ? 1.0f : 0.0f;
        weightedSum = (weightedSum + (float) b * e[b]) * inRun;
        sum = (sum + e[b]) * inRun;
        peaks[count].inputBin = weightedSum / sum;
        count += above && ! nextAbove ? 1 : 0;
        above = nextAbove;
    }
    return count;
}

// For each output band, the fractional input bin that feeds it: peaks map exactly, and the bands
// between two peaks follow a smoothstep from one peak's offset to the next.
ZU_MULTI_TARGET void SpectralVoiceCore::buildOutputMap (int voice) noexcept
{
    auto& map = outputMap[(size_t) voice];
    const int bandCount = (int) bands;

    if (peakCount == 0)
    {
        for (int b = 0; b < bandCount; ++b)
            map[(size_t) b] = { (float) b, 1.0f };
        return;
    }

#if ZU_FLOAT_VECTOR_WIDE
    if (simd::wideVectorsAvailable())
        return buildMapWide (map.data(), bandCount, peaks.data(), peakCount);
#endif

    const auto& first = peaks[0];
    for (int b = 0; b < std::min (bandCount, (int) std::ceil (first.outputBin)); ++b)
        map[(size_t) b] = { (float) b + first.inputBin - first.outputBin, 1.0f };

    for (size_t i = 1; i < peakCount; ++i)
    {
        const auto& previous = peaks[i - 1];
        const auto& next = peaks[i];
        const float offset = previous.inputBin - previous.outputBin;
        const float span = (next.inputBin - next.outputBin) - offset;
        const float width = next.outputBin - previous.outputBin;
        const int end = std::min (bandCount, (int) std::ceil (next.outputBin));
        for (int b = std::max (0, (int) std::ceil (previous.outputBin)); b < end; ++b)
        {
            const float r = ((float) b - previous.outputBin) / width;
            const float h = r * r * (3.0f - 2.0f * r);
            map[(size_t) b] = { (float) b + offset + h * span, 1.0f + 6.0f * r * (1.0f - r) * span / width };
        }
    }

    const auto& last = peaks[peakCount - 1];
    for (int b = std::max (0, (int) last.outputBin); b < bandCount; ++b)
        map[(size_t) b] = { (float) b + last.inputBin - last.outputBin, 1.0f };
}

void SpectralVoiceCore::formantStep (int voice, size_t subStep) noexcept
{
    if (subStep == 0)
    {
        std::fill (formantMetric.begin(), formantMetric.end(), 0.0f);
        for (size_t b = 0; b < bands; ++b)
            for (size_t c = 0; c < channels; ++c)
                formantMetric[b] += channelBands[c * bands + b].inputEnergy;

        formantBaseBin = formantBaseFrequency > 0.0f ? formantBaseFrequency * (float) fftSize - 0.5f : estimateFrequency();
        return;
    }

    if (subStep == 1)
        formantEnvelope();
    else
        correctFormants (voice);
}

// Closing of the energy by a decaying envelope (four max passes, then four min passes), whose
// reach follows the harmonic spacing.
void SpectralVoiceCore::formantEnvelope() noexcept
{
    // Below one band of spacing the decay would reach zero or turn negative (and divide by zero
    // in the min passes), so the spacing is taken as at least one band.
    const double spacing = std::max (1.0, (double) formantBaseBin);
    const auto decay = (float) (1.0 - 1.0 / (0.5 * spacing + 1.0));
    const float inverseDecay = 1.0f / decay;

    float e = 0.0f;
    const auto pass = [&] (bool backward, auto&& combine)
    {
        for (size_t i = 0; i < bands; ++i)
        {
            const size_t b = backward ? bands - 1 - i : i;
            e = combine (e, formantMetric[b]);
            formantMetric[b] = e;
        }
    };
    const auto widen = [decay] (float current, float value)
    { return std::max (current * decay, value); };
    const auto narrow = [inverseDecay] (float current, float value)
    { return std::min (current * inverseDecay, value); };

    for (bool backward : { true, false, true, false })
        pass (backward, widen);
    for (bool backward : { true, false, true, false })
        pass (backward, narrow);
}

ZU_MULTI_TARGET void SpectralVoiceCore::correctFormants (int voice) noexcept
{
    const float limit = tonalityLimit[(size_t) voice];
    for (size_t b = 0; b < bands; ++b)
    {
        float f = bandToFreq ((float) b);
        if (formantCompensation)
            f = mapFreq (voice, f);
        const float g = f * inverseFormantFactor > limit ? f + (1.0f - formantFactor) * limit : f * inverseFormantFactor;
        const float x = freqToBand (g);

        float value = 0.0f;
        if (x >= 0.0f)
        {
            const float clamped = std::min (x, (float) bands);
            const auto i = (size_t) clamped;
            value = formantMetric[i] + (formantMetric[i + 1] - formantMetric[i]) * (clamped - (float) i);
        }

        const float gain = value / (formantMetric[b] + 1.0e-30f);
        for (size_t c = 0; c < channels; ++c)
            voiceBands[(size_t) voice][c * bands + b].inputEnergy = gain * channelBands[c * bands + b].inputEnergy;
    }
}

// A running estimate of the harmonic spacing, in bands, from the three largest maxima.
float SpectralVoiceCore::estimateFrequency() noexcept
{
    const auto& m = formantMetric;
    size_t largest = 0, second = 0, third = 0;
    for (size_t b = 1; b + 1 < bands; ++b)
    {
        if (! (m[b] >= m[b - 1] && m[b] > m[b + 1] && m[b] > m[third]))
            continue;
        if (m[b] > m[second])
        {
            third = second;
            if (m[b] > m[largest])
            {
                second = largest;
                largest = b;
            }
            else
            {
                second = b;
            }
        }
        else
        {
            third = b;
        }
    }

    int estimate = (int) largest;
    const auto foldOnto = [&estimate] (size_t other)
    {
        const int d = std::abs (estimate - (int) other);
        if (estimate / 8 < d && d < estimate * 7 / 8)
            estimate %= d;
    };
    if (m[second] > 0.1f * m[largest])
    {
        foldOnto (second);
        if (m[third] > 0.01f * m[largest])
            foldOnto (third);
    }

    const float weight = m[largest];
    frequencyEstimateWeighted += ((float) estimate * weight - frequencyEstimateWeighted) * 0.25f;
    frequencyEstimateWeight += (weight - frequencyEstimateWeight) * 0.25f;
    return frequencyEstimateWeighted / (frequencyEstimateWeight + 1.0e-30f);
}

void SpectralVoiceCore::predict (int voice, size_t firstChannel, size_t channelCount) noexcept
{
    const size_t v = (size_t) voice;
    // Corrected formants give each voice energies of its own.
#if ZU_FLOAT_VECTOR_WIDE
    if (simd::wideVectorsAvailable())
    {
        if (processFormants)
            predictWide (outputMap[v].data(), bands, channelBands.data(), voiceBands[v].data(), predictions[v].data(), voiceBands[v].data(), firstChannel, channelCount);
        else
            predictWide (outputMap[v].data(), bands, channelBands.data(), channelBands.data(), predictions[v].data(), voiceBands[v].data(), firstChannel, channelCount);
        return;
    }
#endif
    if (processFormants)
        predictFrom (voice, voiceBands[v].data(), firstChannel, channelCount);
    else
        predictFrom (voice, channelBands.data(), firstChannel, channelCount);
}

template <typename EnergyBand>
ZU_MULTI_TARGET void SpectralVoiceCore::predictFrom (int voice, const EnergyBand* energyBands, size_t firstChannel, size_t channelCount) noexcept
{
    const size_t v = (size_t) voice;
    const MapEntry* map = outputMap[v].data();

    for (size_t b = 0; b < bands; ++b)
        for (size_t channel = firstChannel; channel < firstChannel + channelCount; ++channel)
            predictBand (map[b], (long) bands, channelBands.data() + channel * bands, energyBands + channel * bands, predictions[v][channel * bands + b], voiceBands[v][channel * bands + b].output);
}

float SpectralVoiceCore::randomTimeFactor (float factor) noexcept
{
    const float lower = 4.0f - factor;
    const auto u = randomEngine();
    return lower + (float) (u >> 8) * (1.0f / 16777216.0f) * (factor - lower);
}

// Locks each band's phase to its neighbours' (one band and L bands away, both sides) in the
// channel where it is loudest, then sets the other channels relative to that one.
void SpectralVoiceCore::verticalPhase (int voice, size_t range) noexcept
{
    // Time factors far from 1 (the first block after a reset or a silence) are drawn at random.
    const float factor = std::max (0.5f, timeFactor);
    const size_t begin = bands * range / 8, end = bands * (range + 1) / 8;
    if (factor > 2.0f)
        return lockPhases<true> (activeVoices.data() + voiceIndex (voice), 1, begin, end, factor);

    // Each band waits on the one below it, but the voices are independent: without split
    // computation the first voice's step runs the range for every voice, interleaved, so that one
    // voice's arithmetic fills the time another waits on its previous band.
    const bool allVoices = ! splitComputation;
    if (allVoices && voice != activeVoices[0])
        return;
    const int* voiceList = allVoices ? activeVoices.data() : activeVoices.data() + voiceIndex (voice);
    const size_t voiceCount = allVoices ? (size_t) activeVoiceCount : 1;
#if ZU_FLOAT_VECTOR_WIDE
    if (channels == 2 && simd::wideVectorsAvailable())
        return lockPhasesTwoChannels (voiceList, voiceCount, begin, end, factor);
#endif
    lockPhases<false> (voiceList, voiceCount, begin, end, factor);
}

#if ZU_FLOAT_VECTOR_WIDE
void SpectralVoiceCore::lockPhasesTwoChannels (const int* voiceList, size_t voiceCount, size_t begin, size_t end, float factor) noexcept
{
    std::array<LockRows, numVoices> rows;
    std::array<LockTerms, numVoices> terms;
    for (size_t k = 0; k < voiceCount; ++k)
    {
        const auto v = (size_t) voiceList[k];
        rows[k] = { outputMap[v].data(), predictions[v].data(), voiceBands[v].data() };
        terms[k] = { lockTerms.data() + k * LockTerms::fieldCount * lockTermsCapacity, lockTermsCapacity };
    }
    lockPhasesWide (rows.data(), terms.data(), voiceCount, channelBands.data(), bands, (size_t) longStep, begin, end, factor);
}
#endif

size_t SpectralVoiceCore::voiceIndex (int voice) const noexcept
{
    return (size_t) (std::find (activeVoices.begin(), activeVoices.begin() + activeVoiceCount, voice) - activeVoices.begin());
}

template <bool randomised>
ZU_MULTI_TARGET void SpectralVoiceCore::lockPhases (const int* voiceList, size_t voiceCount, size_t begin, size_t end, float factor) noexcept
{
    const long count = (long) bands;
    const size_t L = (size_t) longStep;
    const auto draw = [this, factor]
    {
        if constexpr (randomised)
            return randomTimeFactor (factor);
        else
            return factor;
    };

    for (size_t b = begin; b < end; ++b)
    {
        for (size_t k = 0; k < voiceCount; ++k)
        {
            const auto v = (size_t) voiceList[k];
            const MapEntry* map = outputMap[v].data();
            const Prediction* prediction = predictions[v].data();
            VoiceBand* out = voiceBands[v].data();

            // The loudest channel changes from band to band as the spectrum does, which no
            // branch predictor follows: it is chosen by selects, and the others are visited
            // after it in turn rather than by skipping it.
            size_t m = 0;
            float loudest = prediction[b].energy;
            for (size_t c = 1; c < channels; ++c)
            {
                const float e = prediction[c * bands + b].energy;
                const bool louder = e > loudest;
                m = louder ? c : m;
                loudest = louder ? e : loudest;
            }

            const size_t row = m * bands;
            const Band* input = channelBands.data() + row;
            const auto& p = prediction[row + b];
            const float x = map[b].inputBin;

            // The terms that do not wait on the band just below are summed first, so that the
            // chain from one band to the next is one product and one sum long.
            Complex others {}, below {};
            if (b > 0)
            {
                const float t = draw();
                below = multiplyConj (p.input, inputAt (input, count, x - t));
                if (b >= L)
                    others += multiply (out[row + b - L].output, multiplyConj (p.input, inputAt (input, count, x - (float) L * t)));
            }
            if (b + 1 < bands)
            {
                const float t = draw();
                const auto& up = prediction[row + b + 1];
                others += multiplyConj (out[row + b + 1].output, multiplyConj (up.input, inputAt (input, count, map[b + 1].inputBin - t)));
                if (b + L < bands)
                {
                    const auto& longUp = prediction[row + b + L];
                    others += multiplyConj (out[row + b + L].output,
                                            multiplyConj (longUp.input, inputAt (input, count, map[b + L].inputBin - (float) L * t)));
                }
            }
            const Complex phase = b > 0 ? others + multiply (out[row + b - 1].output, below) : others;

            out[row + b].output = makeOutput (p, phase);
            for (size_t j = 1; j < channels; ++j)
            {
                const size_t c = m + j < channels ? m + j : m + j - channels;
                const auto& q = prediction[c * bands + b];
                out[c * bands + b].output = makeOutput (q, multiply (out[row + b].output, multiplyConj (q.input, p.input)));
            }
        }
    }
}
} // namespace zu::dsp
