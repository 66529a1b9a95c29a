/*
 * Checks a real-input transform whose bins sit at k + 0.5 cycles per frame, and a split-complex
 * transform, against closed forms and slow double-precision sums. Each test calls setSize before
 * transforming, then passes bare pointers, so the buffers must match that size: n reals and n / 2
 * complex bins for the real transform. Neither direction is normalised, so a forward and inverse
 * pair returns n times the input.
 */
#include <gtest/gtest.h>

#include "dsp/spectral/HalfBinRealFft.h"
#include "dsp/spectral/SplitComplexFft.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

using zu::dsp::HalfBinRealFft;

namespace
{

// Evaluates the definition directly in double, at n * n / 2 terms. Half the bins suffice because
// for real input bin n - 1 - k is the conjugate of bin k. n must be even.
std::vector<std::complex<double>> naiveHalfBinDft (const std::vector<float>& x)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> spectrum (n / 2);
    for (size_t k = 0; k < n / 2; ++k)
        for (size_t i = 0; i < n; ++i)
            spectrum[k] += (double) x[i] * std::polar (1.0, -2.0 * std::numbers::pi * ((double) k + 0.5) * (double) i / (double) n);
    return spectrum;
}

std::vector<float> fftNoise (size_t n, unsigned seed)
{
    // A fixed seed makes the noise repeatable from run to run, so a failure can be reproduced.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

std::vector<std::complex<float>> forward (HalfBinRealFft& fft, const std::vector<float>& x)
{
    // x must have the length given to setSize, as the transform receives no lengths with the
    // pointers.
    std::vector<std::complex<float>> spectrum (x.size() / 2);
    fft.forward (x.data(), spectrum.data());
    return spectrum;
}
} // namespace

TEST (HalfBinRealFft, ImpulsesGiveFlatAndHalfBinRotatedSpectra)
{
    const size_t n = 96;
    HalfBinRealFft fft;
    fft.setSize (n);

    std::vector<float> x (n, 0.0f);
    x[0] = 1.0f;
    for (const auto& bin : forward (fft, x))
    {
        EXPECT_NEAR (bin.real(), 1.0f, 1.0e-5f);
        EXPECT_NEAR (bin.imag(), 0.0f, 1.0e-5f);
    }

    // Moving the impulse to sample 1 leaves one term of the sum, so each bin is its own rotation:
    // bin 0 of 96 has angle -pi / 96, not 0 as in an ordinary DFT.
    x[0] = 0.0f;
    x[1] = 1.0f;
    const auto shifted = forward (fft, x);
    for (size_t k = 0; k < n / 2; ++k)
    {
        const auto expected = std::polar (1.0, -2.0 * std::numbers::pi * ((double) k + 0.5) / (double) n);
        EXPECT_NEAR (shifted[k].real(), expected.real(), 1.0e-5) << k;
        EXPECT_NEAR (shifted[k].imag(), expected.imag(), 1.0e-5) << k;
    }
}

// The geometric sum of a constant frame has magnitude 1 / sin(pi * (k + 0.5) / n). For small k
// that is near n / (pi * (k + 0.5)): about 1304 in bin 0 and 435 in bin 1 for n = 2048. In the
// last bin the sine is almost 1.
TEST (HalfBinRealFft, ConstantFrameHasItsLargestBinAtTheBottom)
{
    const size_t n = 2048;
    HalfBinRealFft fft;
    fft.setSize (n);
    const auto spectrum = forward (fft, std::vector<float> (n, 1.0f));

    const auto nd = (double) n;
    EXPECT_NEAR (std::abs (spectrum[0]), 2.0 * nd / std::numbers::pi, 1.0e-3 * nd);
    EXPECT_NEAR (std::abs (spectrum[1]), 2.0 * nd / (3.0 * std::numbers::pi), 1.0e-3 * nd);
    EXPECT_NEAR (std::abs (spectrum[n / 2 - 1]), 1.0, 1.0e-2);
    // The strict ordering is tested only up to n / 4, since the curve flattens towards 1 near the
    // top and neighbouring bins differ too little for float.
    for (size_t k = 1; k < n / 4; ++k)
        ASSERT_LT (std::abs (spectrum[k]), std::abs (spectrum[k - 1])) << k;
}

// Sizes with odd factors 1, 3 and 5, small and large, against the definition and back.
TEST (HalfBinRealFft, MatchesTheNaiveTransformAndRoundTripsToNTimesTheInput)
{
    for (size_t n : { 64u, 96u, 160u, 512u, 6144u, 12288u })
    {
        SCOPED_TRACE (n);
        HalfBinRealFft fft;
        fft.setSize (n);
        const auto x = fftNoise (n, (unsigned) n);
        const auto spectrum = forward (fft, x);

        // The quadratic reference would take four times as long at 12288 as at 6144, so the
        // largest size is checked by the round trip alone.
        if (n <= 6144)
        {
            const auto reference = naiveHalfBinDft (x);
            double worst = 0.0;
            for (size_t k = 0; k < n / 2; ++k)
                worst = std::max (worst, std::abs (std::complex<double> (spectrum[k]) - reference[k]));
            // The bound grows with n because the bins are unnormalised sums: 1.28e-4 at 64, about
            // 0.0123 at 6144.
            EXPECT_LT (worst, 2.0e-6 * (double) n);
        }

        std::vector<float> y (n);
        fft.inverse (spectrum.data(), y.data());
        for (size_t i = 0; i < n; ++i)
            ASSERT_NEAR (y[i] / (float) n, x[i], 2.0e-6f) << i;
    }
}

// The inverse continued past its end is the negated start: y[n + N] = -y[n].
TEST (HalfBinRealFft, InverseIsAntiPeriodic)
{
    const size_t n = 160;
    HalfBinRealFft fft;
    fft.setSize (n);
    const auto x = fftNoise (n, 7);
    const auto spectrum = forward (fft, x);

    std::vector<float> y (n);
    fft.inverse (spectrum.data(), y.data());
    for (size_t i = 0; i < n; ++i)
    {
        std::complex<double> sum;
        // Evaluated at i + n, each term gains a factor of exp(i * pi * (2k + 1)) = -1, which flips
        // the sign of the whole sum.
        for (size_t k = 0; k < n / 2; ++k)
            sum += std::complex<double> (spectrum[k]) * std::polar (1.0, 2.0 * std::numbers::pi * ((double) k + 0.5) * (double) (i + n) / (double) n);
        // Doubling the real part accounts for the conjugate upper bins that are not stored.
        EXPECT_NEAR (2.0 * sum.real(), -y[i], 1.0e-3) << i;
    }
}

// Running the steps one by one is the same transform as one call.
TEST (HalfBinRealFft, StepsInARowEqualTheWholeTransform)
{
    const size_t n = 6144;
    HalfBinRealFft whole, stepped;
    whole.setSize (n);
    stepped.setSize (n);
    // Deinterleave, three power-of-two segments and the radix-3 combine, between the two real passes.
    EXPECT_EQ (stepped.getStepCount(), 1u + 3u + 1u + 2u);

    const auto x = fftNoise (n, 3);
    const auto reference = forward (whole, x);
    std::vector<std::complex<float>> spectrum (n / 2);
    // Steps run in ascending order with the same input and output pointers throughout.
    for (size_t step = 0; step < stepped.getStepCount(); ++step)
        stepped.forwardStep (step, x.data(), spectrum.data());
    // Compared without tolerance, so both routes must produce identical floats.
    for (size_t k = 0; k < n / 2; ++k)
        ASSERT_EQ (spectrum[k], reference[k]) << k;
}

// Odd factors other than 3 and 5 take the direct DFT; they are never used by the STFT but must work.
TEST (SplitComplexFft, GenericOddFactorMatchesTheDefinition)
{
    const size_t m = 28; // 4 x 7
    zu::dsp::SplitComplexFft fft;
    fft.setSize (m);
    // Different seeds keep the real and imaginary parts unrelated, so swapping them would show.
    const auto re = fftNoise (m, 11), im = fftNoise (m, 12);
    std::vector<float> outRe (m), outIm (m);
    fft.forward (re.data(), im.data(), outRe.data(), outIm.data());

    for (size_t k = 0; k < m; ++k)
    {
        std::complex<double> sum;
        for (size_t i = 0; i < m; ++i)
            sum += std::complex<double> (re[i], im[i]) * std::polar (1.0, -2.0 * std::numbers::pi * (double) (k * i) / (double) m);
        EXPECT_NEAR (outRe[k], sum.real(), 1.0e-4) << k;
        EXPECT_NEAR (outIm[k], sum.imag(), 1.0e-4) << k;
    }
}
