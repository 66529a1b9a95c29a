// The stages of PowerOfTwoFft, included once per vector width by PowerOfTwoFft.cpp: inside a
// namespace that defines Vector (the widest lane type of that build) and, for the wide build, under
// the AVX2 target. T is the lane type a pass runs on: Vector, Float4 or float.

template <typename T>
struct Complex
{
    T re, im;
};

template <typename T>
struct Outputs
{
    Complex<T> y0, y1, y2, y3;
};

template <typename T>
[[gnu::always_inline]] inline Complex<T> multiply (Complex<T> a, Complex<T> w) noexcept
{
    return { a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re };
}

template <typename T>
[[gnu::always_inline]] inline Complex<T> loadComplex (const float* re, const float* im, size_t index) noexcept
{
    return { simd::load (re + index, T {}), simd::load (im + index, T {}) };
}

template <typename T>
[[gnu::always_inline]] inline void storeComplex (float* re, float* im, size_t index, Complex<T> value) noexcept
{
    simd::store (re + index, value.re);
    simd::store (im + index, value.im);
}

// One radix-4 decimation-in-frequency butterfly; the twiddles are already conjugated for an inverse.
template <bool isInverse, typename T>
[[gnu::always_inline]] inline Outputs<T> butterfly (Complex<T> a, Complex<T> b, Complex<T> c, Complex<T> d, Complex<T> w1, Complex<T> w2, Complex<T> w3) noexcept
{
    const Complex<T> apc { a.re + c.re, a.im + c.im }, amc { a.re - c.re, a.im - c.im };
    const Complex<T> bpd { b.re + d.re, b.im + d.im }, bmd { b.re - d.re, b.im - d.im };

    // amc -/+ i * bmd; the sign of i flips for the inverse.
    const Complex<T> minusI { amc.re + bmd.im, amc.im - bmd.re };
    const Complex<T> plusI { amc.re - bmd.im, amc.im + bmd.re };

    return { { apc.re + bpd.re, apc.im + bpd.im },
             multiply (isInverse ? plusI : minusI, w1),
             multiply (Complex<T> { apc.re - bpd.re, apc.im - bpd.im }, w2),
             multiply (isInverse ? minusI : plusI, w3) };
}

template <bool isInverse, typename T>
[[gnu::always_inline]] inline Complex<T> tableTwiddle (const StageTables& t, size_t j) noexcept
{
    return { simd::splat (t.twiddleRe[j], T {}), simd::splat ((isInverse ? -1.0f : 1.0f) * t.twiddleIm[j], T {}) };
}

// A stage whose stride is a multiple of the lane count: vectors run along q.
template <bool isInverse, typename T>
[[gnu::always_inline]] inline void stridedStage (const StageTables& t, size_t length, size_t stride, const float* __restrict xr, const float* __restrict xi, float* __restrict yr, float* __restrict yi) noexcept
{
    const size_t quarter = length / 4, inStep = stride * quarter;
    for (size_t p = 0; p < quarter; ++p)
    {
        const size_t j = p * stride;
        const auto w1 = tableTwiddle<isInverse, T> (t, j);
        const auto w2 = tableTwiddle<isInverse, T> (t, 2 * j);
        const auto w3 = tableTwiddle<isInverse, T> (t, 3 * j);
        const size_t in = stride * p, out = stride * 4 * p;

        for (size_t q = 0; q < stride; q += simd::laneCount<T>)
        {
            const auto y = butterfly<isInverse> (loadComplex<T> (xr, xi, in + q), loadComplex<T> (xr, xi, in + inStep + q), loadComplex<T> (xr, xi, in + 2 * inStep + q), loadComplex<T> (xr, xi, in + 3 * inStep + q), w1, w2, w3);
            storeComplex (yr, yi, out + q, y.y0);
            storeComplex (yr, yi, out + stride + q, y.y1);
            storeComplex (yr, yi, out + 2 * stride + q, y.y2);
            storeComplex (yr, yi, out + 3 * stride + q, y.y3);
        }
    }
}

// Stride 4 with eight lanes: each vector holds the four q of two neighbouring butterflies p, p+1.
template <bool isInverse, typename T>
[[gnu::always_inline]] inline void pairedStage (const StageTables& t, size_t length, const float* __restrict xr, const float* __restrict xi, float* __restrict yr, float* __restrict yi) noexcept
{
    constexpr size_t stride = 4;
    const size_t quarter = length / 4, inStep = stride * quarter;
    const float sign = isInverse ? -1.0f : 1.0f;
    // Twiddle k of butterflies p (lower half) and p+1 (upper half).
    const auto twiddle = [&] (size_t k, size_t p)
    {
        const size_t j = k * p * stride, next = k * (p + 1) * stride;
        return Complex<T> { simd::splatHalves (t.twiddleRe[j], t.twiddleRe[next]),
                            simd::splatHalves (sign * t.twiddleIm[j], sign * t.twiddleIm[next]) };
    };

    for (size_t p = 0; p < quarter; p += 2)
    {
        const size_t in = stride * p, out = stride * 4 * p;
        const auto y = butterfly<isInverse> (loadComplex<T> (xr, xi, in), loadComplex<T> (xr, xi, in + inStep), loadComplex<T> (xr, xi, in + 2 * inStep), loadComplex<T> (xr, xi, in + 3 * inStep), twiddle (1, p), twiddle (2, p), twiddle (3, p));

        // Butterfly p writes y[16p + 4k + q], butterfly p+1 the same sixteen floats further on.
        const auto storePair = [&] (size_t k, Complex<T> value)
        {
            simd::storeHalves (yr + out + k * stride, yr + out + k * stride + 16, value.re);
            simd::storeHalves (yi + out + k * stride, yi + out + k * stride + 16, value.im);
        };
        storePair (0, y.y0);
        storePair (1, y.y1);
        storePair (2, y.y2);
        storePair (3, y.y3);
    }
}

// The first stage has stride 1: vectors run along p, and a transpose puts the four outputs of each
// butterfly next to each other.
template <bool isInverse, typename T>
[[gnu::always_inline]] inline void firstStage (const StageTables& t, const float* __restrict xr, const float* __restrict xi, float* __restrict yr, float* __restrict yi) noexcept
{
    const size_t quarter = t.size / 4;
    const float* tw = t.firstStage;
    const T sign = simd::splat (isInverse ? -1.0f : 1.0f, T {});
    const auto twiddle = [&] (size_t k, size_t p)
    {
        return Complex<T> { simd::load (tw + (2 * k - 2) * quarter + p, T {}), sign * simd::load (tw + (2 * k - 1) * quarter + p, T {}) };
    };

    for (size_t p = 0; p < quarter; p += simd::laneCount<T>)
    {
        const auto y = butterfly<isInverse> (loadComplex<T> (xr, xi, p), loadComplex<T> (xr, xi, p + quarter), loadComplex<T> (xr, xi, p + 2 * quarter), loadComplex<T> (xr, xi, p + 3 * quarter), twiddle (1, p), twiddle (2, p), twiddle (3, p));
        simd::storeTransposed (yr + 4 * p, y.y0.re, y.y1.re, y.y2.re, y.y3.re);
        simd::storeTransposed (yi + 4 * p, y.y0.im, y.y1.im, y.y2.im, y.y3.im);
    }
}

template <typename T>
[[gnu::always_inline]] inline void radix2Stage (size_t stride, const float* __restrict xr, const float* __restrict xi, float* __restrict yr, float* __restrict yi) noexcept
{
    for (size_t q = 0; q < stride; q += simd::laneCount<T>)
    {
        const auto a = loadComplex<T> (xr, xi, q), b = loadComplex<T> (xr, xi, q + stride);
        storeComplex (yr, yi, q, Complex<T> { a.re + b.re, a.im + b.im });
        storeComplex (yr, yi, q + stride, Complex<T> { a.re - b.re, a.im - b.im });
    }
}

// A stage whose stride is shorter than the vectors: pairs of butterflies fill eight lanes, otherwise
// four lanes or single values are used.
template <bool isInverse>
[[gnu::always_inline]] inline void narrowStrideStage (const StageTables& t, size_t length, size_t stride, const float* xr, const float* xi, float* yr, float* yi) noexcept
{
    if constexpr (simd::laneCount<Vector> == 8)
    {
        if (stride == 4 && (length / 4) % 2 == 0)
        {
            pairedStage<isInverse, Vector> (t, length, xr, xi, yr, yi);
            return;
        }
    }

    if (stride % 4 == 0)
        stridedStage<isInverse, simd::Float4> (t, length, stride, xr, xi, yr, yi);
    else
        stridedStage<isInverse, float> (t, length, stride, xr, xi, yr, yi);
}

// Runs every stage on the widest lanes its shape allows.
template <bool isInverse>
void runStages (const StageTables& t, const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept
{
    constexpr size_t lanes = simd::laneCount<Vector>;
    // Stages alternate between two arrays; the parity of the stage count decides where the first
    // stage writes so that the last one lands in the output.
    const int stages = countStages (t.size);
    const float* sourceRe = inRe;
    const float* sourceIm = inIm;
    size_t length = t.size, stride = 1;

    for (int stage = 0; stage < stages; ++stage, length /= 4, stride *= 4)
    {
        const bool toOutput = (stages - 1 - stage) % 2 == 0;
        float* targetRe = toOutput ? outRe : t.workRe;
        float* targetIm = toOutput ? outIm : t.workIm;
        const size_t quarter = length / 4;

        if (length == 2)
        {
            if (stride % lanes == 0)
                radix2Stage<Vector> (stride, sourceRe, sourceIm, targetRe, targetIm);
            else
                radix2Stage<float> (stride, sourceRe, sourceIm, targetRe, targetIm);
        }
        else if (stride == 1 && quarter % lanes == 0)
        {
            firstStage<isInverse, Vector> (t, sourceRe, sourceIm, targetRe, targetIm);
        }
        else if (stride % lanes == 0)
        {
            stridedStage<isInverse, Vector> (t, length, stride, sourceRe, sourceIm, targetRe, targetIm);
        }
        else
        {
            narrowStrideStage<isInverse> (t, length, stride, sourceRe, sourceIm, targetRe, targetIm);
        }

        sourceRe = targetRe;
        sourceIm = targetIm;
    }
}
