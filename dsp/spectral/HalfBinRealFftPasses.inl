// The passes of HalfBinRealFft around its complex FFT, included once per vector width by
// HalfBinRealFft.cpp: inside a namespace that defines Vector and, for the wide build, under the AVX2
// target. Each pass runs on Vector lanes and finishes the bins that do not fill a vector one at a time.

// Runs body (lane, k) for k = 0 .. count-1 in steps of the lane count, single values at the end.
template <typename Body>
[[gnu::always_inline]] inline void forEachLane (size_t count, Body&& body) noexcept
{
    constexpr size_t lanes = simd::laneCount<Vector>;
    const size_t vectorEnd = count - count % lanes;
    size_t k = 0;
    for (; k < vectorEnd; k += lanes)
        body (Vector {}, k);
    for (; k < count; ++k)
        body (0.0f, k);
}

// z[k] = (x[2k] + i x[2k+1]) exp(-2 pi i k / N)
inline void preTwiddle (const PassTables& t, const float* __restrict input, float* __restrict aRe, float* __restrict aIm) noexcept
{
    forEachLane (t.half, [&] (auto lane, size_t k)
                 {
        using T = decltype (lane);
        T re, im;
        simd::loadInterleaved (input + 2 * k, re, im);
        const T wr = simd::load (t.preRe + k, T {}), wi = simd::load (t.preIm + k, T {});
        simd::store (aRe + k, re * wr - im * wi);
        simd::store (aIm + k, re * wi + im * wr); });
}

// x[2k] + i x[2k+1] = z[k] exp(+2 pi i k / N)
inline void postTwiddle (const PassTables& t, const float* __restrict bRe, const float* __restrict bIm, float* __restrict output) noexcept
{
    forEachLane (t.half, [&] (auto lane, size_t k)
                 {
        using T = decltype (lane);
        const T re = simd::load (bRe + k, T {}), im = simd::load (bIm + k, T {});
        const T wr = simd::load (t.preRe + k, T {}), wi = simd::load (t.preIm + k, T {});
        simd::storeInterleaved (output + 2 * k, re * wr + im * wi, im * wr - re * wi); });
}

// Splits the packed transform into the spectrum of the real input, bins k and M-1-k together.
inline void unpack (const PassTables& t, const float* __restrict bRe, const float* __restrict bIm, float* __restrict spectrum) noexcept
{
    forEachLane (t.half / 2, [&] (auto lane, size_t k)
                 {
        using T = decltype (lane);
        const size_t mirror = t.half - simd::laneCount<T> - k;
        const T ar = simd::load (bRe + k, T {}), ai = simd::load (bIm + k, T {});
        const T br = simd::reversed (simd::load (bRe + mirror, T {})), bi = simd::reversed (simd::load (bIm + mirror, T {}));
        const T tr = simd::load (t.packRe + k, T {}), ti = simd::load (t.packIm + k, T {});

        const T g = (ar + br) * 0.5f, d = (ar - br) * 0.5f;
        const T h = (ai + bi) * 0.5f, c = (ai - bi) * 0.5f;
        const T l = d * tr - h * ti, m = d * ti + h * tr;
        simd::storeInterleaved (spectrum + 2 * k, g + l, c + m);
        simd::storeInterleaved (spectrum + 2 * mirror, simd::reversed (g - l), simd::reversed (m - c)); });
}

// The inverse of unpack: folds the spectrum back into one complex sequence of half the length.
inline void pack (const PassTables& t, const float* __restrict spectrum, float* __restrict aRe, float* __restrict aIm) noexcept
{
    forEachLane (t.half / 2, [&] (auto lane, size_t k)
                 {
        using T = decltype (lane);
        const size_t mirror = t.half - simd::laneCount<T> - k;
        T ar, ai, br, bi;
        simd::loadInterleaved (spectrum + 2 * k, ar, ai);
        simd::loadInterleaved (spectrum + 2 * mirror, br, bi);
        br = simd::reversed (br);
        bi = simd::reversed (bi);
        const T tr = simd::load (t.packRe + k, T {}), ti = simd::load (t.packIm + k, T {});

        const T p = ar - br, q = ai + bi, s = ar + br, u = ai - bi;
        const T e = q * ti + p * tr, c = q * tr - p * ti;
        simd::store (aRe + k, s + e);
        simd::store (aIm + k, c + u);
        simd::store (aRe + mirror, simd::reversed (s - e));
        simd::store (aIm + mirror, simd::reversed (c - u)); });
}
