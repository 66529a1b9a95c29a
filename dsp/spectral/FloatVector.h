#pragma once

#include <cstddef>
#include <cstring>

// Vectors of four and eight floats as compiler vectors: the FFT passes work on several values at a
// time and the compiler maps them onto SSE, AVX or NEON registers (or scalars where none exist).
// Everything that touches eight-float vectors is compiled for AVX2 and FMA and runs only where
// wideVectorsAvailable() says so; the transforms include their kernels once per vector width.

// Not on Windows: GCC there cannot align the stack to 32 bytes, and its spills of eight-float
// vectors would fault (GCC bug 54412).
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && ! defined(_WIN32)
#define ZU_FLOAT_VECTOR_WIDE 1
#else
#define ZU_FLOAT_VECTOR_WIDE 0
#endif

// Hot scalar loops get a second build for x86-64-v3 (AVX2, FMA, rounding instructions), chosen
// when the program loads. Not with clang, which cannot clone function templates, nor under
// ThreadSanitizer, whose runtime is not up yet when the clones' resolver runs at load.
#if defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__) && defined(__x86_64__) \
    && defined(__linux__)
#define ZU_MULTI_TARGET __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
#define ZU_MULTI_TARGET
#endif

#if defined(__clang__)
#define ZU_SHUFFLE4(a, b, ...) __builtin_shufflevector (a, b, __VA_ARGS__)
#define ZU_SHUFFLE8(a, b, ...) __builtin_shufflevector (a, b, __VA_ARGS__)
#else
#define ZU_SHUFFLE4(a, b, ...) __builtin_shuffle (a, b, ::zu::dsp::simd::Int4 { __VA_ARGS__ })
#define ZU_SHUFFLE8(a, b, ...) __builtin_shuffle (a, b, ::zu::dsp::simd::Int8 { __VA_ARGS__ })
#endif

namespace zu::dsp::simd
{
typedef float Float4 __attribute__ ((vector_size (16)));
typedef float Float8 __attribute__ ((vector_size (32)));
typedef int Int4 __attribute__ ((vector_size (16)));
typedef int Int8 __attribute__ ((vector_size (32)));

#if ! ZU_FLOAT_VECTOR_WIDE
// Only the eight-lane kernels call these, and those are compiled in the wide build alone; the
// declarations let their templates parse everywhere else.
Float8 splatHalves (float a, float b) noexcept;
void storeHalves (float* lowDestination, float* highDestination, Float8 v) noexcept;
#endif

// True when this processor runs the eight-float (AVX2 and FMA) versions of the transforms.
inline bool wideVectorsAvailable() noexcept
{
#if ZU_FLOAT_VECTOR_WIDE
    // Reads flags that the runtime filled in at start-up: no lock, no initialisation on first use.
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

template <typename V>
inline constexpr size_t laneCount = sizeof (V) / sizeof (float);

template <>
inline constexpr size_t laneCount<float> = 1;

// Loads, stores and broadcasts are overloaded on the vector type, passed as a tag (T {}).
[[gnu::always_inline]] inline float load (const float* source, float) noexcept { return *source; }
[[gnu::always_inline]] inline void store (float* destination, float v) noexcept { *destination = v; }
[[gnu::always_inline]] inline float splat (float value, float) noexcept { return value; }
[[gnu::always_inline]] inline float reversed (float a) noexcept { return a; }

[[gnu::always_inline]] inline Float4 load (const float* source, Float4) noexcept
{
    Float4 v;
    std::memcpy (&v, source, sizeof (v));
    return v;
}

[[gnu::always_inline]] inline void store (float* destination, Float4 v) noexcept { std::memcpy (destination, &v, sizeof (v)); }
[[gnu::always_inline]] inline Float4 splat (float value, Float4) noexcept { return Float4 { value, value, value, value }; }
[[gnu::always_inline]] inline Float4 reversed (Float4 a) noexcept { return ZU_SHUFFLE4 (a, a, 3, 2, 1, 0); }

// Runs operation (i, Float4 {}) for i = 0, 4, 8 ... while four values remain, then operation (i, 0.0f)
// for the rest: one element-wise body for the vectors and the tail.
template <typename Operation>
[[gnu::always_inline]] inline void forEachOfFour (size_t count, Operation&& operation) noexcept
{
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
        operation (i, Float4 {});
    for (; i < count; ++i)
        operation (i, 0.0f);
}

// Interleaved complex values (re, im, re, im ...) to and from separate real and imaginary lanes.
[[gnu::always_inline]] inline void storeInterleaved (float* destination, float re, float im) noexcept
{
    destination[0] = re;
    destination[1] = im;
}

[[gnu::always_inline]] inline void loadInterleaved (const float* source, float& re, float& im) noexcept
{
    re = source[0];
    im = source[1];
}

[[gnu::always_inline]] inline void storeInterleaved (float* destination, Float4 re, Float4 im) noexcept
{
    store (destination, ZU_SHUFFLE4 (re, im, 0, 4, 1, 5));
    store (destination + 4, ZU_SHUFFLE4 (re, im, 2, 6, 3, 7));
}

[[gnu::always_inline]] inline void loadInterleaved (const float* source, Float4& re, Float4& im) noexcept
{
    const auto a = load (source, Float4 {}), b = load (source + 4, Float4 {});
    re = ZU_SHUFFLE4 (a, b, 0, 2, 4, 6);
    im = ZU_SHUFFLE4 (a, b, 1, 3, 5, 7);
}

// Stores lane l of r0..r3 as the four consecutive values destination[4l .. 4l+3].
[[gnu::always_inline]] inline void storeTransposed (float* destination, Float4 r0, Float4 r1, Float4 r2, Float4 r3) noexcept
{
    const auto t0 = ZU_SHUFFLE4 (r0, r1, 0, 4, 1, 5), t1 = ZU_SHUFFLE4 (r0, r1, 2, 6, 3, 7);
    const auto t2 = ZU_SHUFFLE4 (r2, r3, 0, 4, 1, 5), t3 = ZU_SHUFFLE4 (r2, r3, 2, 6, 3, 7);
    store (destination, ZU_SHUFFLE4 (t0, t2, 0, 1, 4, 5));
    store (destination + 4, ZU_SHUFFLE4 (t0, t2, 2, 3, 6, 7));
    store (destination + 8, ZU_SHUFFLE4 (t1, t3, 0, 1, 4, 5));
    store (destination + 12, ZU_SHUFFLE4 (t1, t3, 2, 3, 6, 7));
}

#if ZU_FLOAT_VECTOR_WIDE
#pragma GCC push_options
#pragma GCC target("avx2,fma")

[[gnu::always_inline]] inline Float8 load (const float* source, Float8) noexcept
{
    Float8 v;
    std::memcpy (&v, source, sizeof (v));
    return v;
}

[[gnu::always_inline]] inline void store (float* destination, Float8 v) noexcept { std::memcpy (destination, &v, sizeof (v)); }
[[gnu::always_inline]] inline Float8 splat (float value, Float8) noexcept { return Float8 {} + value; }
[[gnu::always_inline]] inline Float8 reversed (Float8 a) noexcept { return ZU_SHUFFLE8 (a, a, 7, 6, 5, 4, 3, 2, 1, 0); }

[[gnu::always_inline]] inline void storeInterleaved (float* destination, Float8 re, Float8 im) noexcept
{
    store (destination, ZU_SHUFFLE8 (re, im, 0, 8, 1, 9, 2, 10, 3, 11));
    store (destination + 8, ZU_SHUFFLE8 (re, im, 4, 12, 5, 13, 6, 14, 7, 15));
}

[[gnu::always_inline]] inline void loadInterleaved (const float* source, Float8& re, Float8& im) noexcept
{
    const auto a = load (source, Float8 {}), b = load (source + 8, Float8 {});
    re = ZU_SHUFFLE8 (a, b, 0, 2, 4, 6, 8, 10, 12, 14);
    im = ZU_SHUFFLE8 (a, b, 1, 3, 5, 7, 9, 11, 13, 15);
}

[[gnu::always_inline]] inline void storeTransposed (float* destination, Float8 r0, Float8 r1, Float8 r2, Float8 r3) noexcept
{
    // 4x4 transposes inside each 128-bit half, then the halves are paired up.
    const auto t0 = ZU_SHUFFLE8 (r0, r1, 0, 8, 1, 9, 4, 12, 5, 13), t1 = ZU_SHUFFLE8 (r0, r1, 2, 10, 3, 11, 6, 14, 7, 15);
    const auto t2 = ZU_SHUFFLE8 (r2, r3, 0, 8, 1, 9, 4, 12, 5, 13), t3 = ZU_SHUFFLE8 (r2, r3, 2, 10, 3, 11, 6, 14, 7, 15);
    const auto c0 = ZU_SHUFFLE8 (t0, t2, 0, 1, 8, 9, 4, 5, 12, 13), c1 = ZU_SHUFFLE8 (t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    const auto c2 = ZU_SHUFFLE8 (t1, t3, 0, 1, 8, 9, 4, 5, 12, 13), c3 = ZU_SHUFFLE8 (t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    store (destination, ZU_SHUFFLE8 (c0, c1, 0, 1, 2, 3, 8, 9, 10, 11));
    store (destination + 8, ZU_SHUFFLE8 (c2, c3, 0, 1, 2, 3, 8, 9, 10, 11));
    store (destination + 16, ZU_SHUFFLE8 (c0, c1, 4, 5, 6, 7, 12, 13, 14, 15));
    store (destination + 24, ZU_SHUFFLE8 (c2, c3, 4, 5, 6, 7, 12, 13, 14, 15));
}

// Eight lanes as two groups of four: a in the lower half, b in the upper.
[[gnu::always_inline]] inline Float8 splatHalves (float a, float b) noexcept
{
    return Float8 { a, a, a, a, b, b, b, b };
}

[[gnu::always_inline]] inline void storeHalves (float* lowDestination, float* highDestination, Float8 v) noexcept
{
    std::memcpy (lowDestination, &v, sizeof (Float4));
    std::memcpy (highDestination, reinterpret_cast<const char*> (&v) + sizeof (Float4), sizeof (Float4));
}

#pragma GCC pop_options
#endif
} // namespace zu::dsp::simd

#undef ZU_SHUFFLE4
#undef ZU_SHUFFLE8
