#include "dsp/ErbQuadratureBank.h"
#include "dsp/FastInverseSqrt.h"

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <juce_core/juce_core.h>

namespace zu::dsp
{
void ErbQuadratureBank::design (double divisor, double start, double density, double sampleRate)
{
    for (auto& row : rows)
        row.fill (0.0f);

    for (int i = 0; i < numBands; ++i)
    {
        const double fc = 228.7 * (std::pow (10.0, (start + i * 4.0 / density) / 21.3) - 1.0);

        // A band whose filter centre reaches Nyquist cannot be built: it stays all zero and adds nothing.
        if (fc / divisor >= 0.5 * sampleRate)
            continue;

        const double w = juce::MathConstants<double>::twoPi * fc / divisor;
        const double k = w / std::tan (w / (2.0 * sampleRate));
        const double q = (24.7 + 0.108 * fc) / (2.0 * divisor * density);

        const double a = k * k / (w * w);
        const double b = k / (w * q);
        const double a0 = a + b + 1.0;
        const double bandA1 = 2.0 * (1.0 - a) / a0;
        const double bandA2 = (a - b + 1.0) / a0;

        const auto pole = (-bandA1 + std::sqrt (std::complex<double> (bandA1 * bandA1 - 4.0 * bandA2))) / 2.0;
        const double t = pole.real();
        const double u = std::abs (pole.imag());

        const auto band = (size_t) i;
        rows[a1][band] = (float) (-2.0 * t);
        rows[a2][band] = (float) (t * t + u * u);
        rows[b0][band] = (float) (b / a0);
        rows[b1][band] = 0.0f;
        rows[b2][band] = (float) (-b / a0);
        rows[c1][band] = (float) (-2.0 * t);
        rows[c2][band] = (float) (t * t - u * u);
        rows[d1][band] = (float) (2.0 * u);
        rows[d2][band] = (float) (-2.0 * t * u);
    }
}

float ErbQuadratureBank::process (float x, int mode) noexcept
{
    if (mode == 1)
        return processBands<1> (x);
    if (mode == 2)
        return processBands<2> (x);
    return 0.0f;
}

template <int mode>
float ErbQuadratureBank::processBands (float x) noexcept
{
    constexpr float floor = 1.1920929e-7f;
    alignas (16) std::array<float, numBands> terms;

    // Written without branches so that the bands run four (or more) at a time.
    for (size_t i = 0; i < (size_t) numBands; ++i)
    {
        // Section 1: the real band-pass (transposed direct form II).
        const float y = rows[b0][i] * x + rows[s1][i];
        rows[s1][i] = rows[b1][i] * x + rows[s2][i] - rows[a1][i] * y;
        rows[s2][i] = rows[b2][i] * x - rows[a2][i] * y;

        // Sections 2 and 3: real and imaginary parts of the one-sided band.
        const float re = y + rows[s3][i];
        rows[s3][i] = rows[c1][i] * y + rows[s4][i] - rows[a1][i] * re;
        rows[s4][i] = rows[c2][i] * y - rows[a2][i] * re;

        const float im = rows[s5][i];
        rows[s5][i] = rows[d1][i] * y + rows[s6][i] - rows[a1][i] * im;
        rows[s6][i] = rows[d2][i] * y - rows[a2][i] * im;

        const float re2 = re * re, im2 = im * im;
        const float m = re2 + im2;
        float term;
        if constexpr (mode == 1)
            term = (re2 - im2) * fastInverseSqrt (m);
        else
            term = (re2 - 3.0f * im2) * re / m;

        // A band that has rung out adds exactly nothing (and its 0/0 is masked away).
        const auto keep = 0u - (std::uint32_t) (m > floor);
        terms[i] = std::bit_cast<float> (std::bit_cast<std::uint32_t> (term) & keep);
    }

    std::array<float, 4> partial {};
    for (size_t i = 0; i < (size_t) numBands; ++i)
        partial[i % 4] += terms[i];
    return ((partial[0] + partial[1]) + (partial[2] + partial[3])) * 0.0625f;
}
} // namespace zu::dsp
