#include <gtest/gtest.h>

#include "dsp/SpectralPitchEngine.h"
#include "dsp/spectral/Stft.h"

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using zu::dsp::Stft;

namespace
{

// The largest deviation from 1 of the squared-window sums over frames one interval apart.
double worstOverlapError (const std::vector<float>& window, size_t interval)
{
    double worst = 0.0;
    for (size_t phase = 0; phase < interval && phase < window.size(); ++phase)
    {
        double sum = 0.0;
        for (size_t i = phase; i < window.size(); i += interval)
            sum += (double) window[i] * window[i];
        worst = std::max (worst, std::abs (sum - 1.0));
    }
    return worst;
}

Stft makeStft (size_t block, size_t interval)
{
    Stft stft;
    stft.configure (1, 1, block, interval + 1);
    stft.setInterval (interval);
    stft.reset (0.1f);
    return stft;
}
} // namespace

TEST (Stft, SizeRuleGivesAPowerOfTwoTimesOneThreeOrFive)
{
    const struct
    {
        size_t block, fftSize;
    } cases[] = { { 64, 64 }, { 100, 128 }, { 400, 512 }, { 1000, 1024 }, { 5000, 5120 }, { 5292, 6144 }, { 5760, 6144 }, { 10584, 12288 }, { 23040, 24576 } };

    for (const auto& c : cases)
        EXPECT_EQ (Stft::chooseFftSize (c.block), c.fftSize) << c.block;

    for (size_t block = 64; block <= 24000; block += 7)
    {
        auto n = Stft::chooseFftSize (block);
        ASSERT_GE (n, block);
        ASSERT_EQ (n % 4, 0u);
        while (n % 2 == 0)
            n /= 2;
        ASSERT_TRUE (n == 1 || n == 3 || n == 5) << block;
    }
}

TEST (Stft, WindowsPeakInTheMiddleAndTheirSquaresSumToOneAcrossTheInterval)
{
    const struct
    {
        size_t block, interval;
    } cases[] = { { 64, 16 }, { 64, 64 }, { 1000, 250 }, { 1000, 600 }, { 5292, 1323 }, { 5760, 1440 }, { 4001, 1000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.block) + "/" + std::to_string (c.interval));
        const auto stft = makeStft (c.block, c.interval);
        EXPECT_LT (worstOverlapError (stft.getSynthesisWindow(), c.interval), 1.0e-5);
        EXPECT_EQ (stft.getAnalysisWindow(), stft.getSynthesisWindow());
        EXPECT_NEAR ((double) stft.getAnalysisOffset(), (double) (c.block / 2), 1.0);
        EXPECT_EQ (stft.getSynthesisOffset(), stft.getAnalysisOffset());
    }
}

// The Kaiser window's Bessel series once overflowed (and spun for ever) from a block/interval ratio
// of about 448 on. The settings allow up to 10000 / 16.
TEST (Stft, EveryLegalBlockAndIntervalGivesAFiniteNormalisedWindow)
{
    const auto check = [] (int blockSetting, int intervalSetting)
    {
        const auto g = zu::dsp::SpectralPitchEngine::resolveGeometry (blockSetting, intervalSetting, 44100.0);
        Stft stft;
        stft.configure (1, 1, (size_t) g.blockSamples, (size_t) g.intervalSamples + 1);
        stft.setInterval ((size_t) g.intervalSamples);
        for (float w : stft.getSynthesisWindow())
            ASSERT_TRUE (std::isfinite (w));
        ASSERT_LT (worstOverlapError (stft.getSynthesisWindow(), (size_t) g.intervalSamples), 1.0e-4)
            << blockSetting << "/" << intervalSetting;
    };

    for (int interval = 1; interval <= 40; ++interval)
        check (10000, interval);
    for (int block = 64; block <= 10000; block += 997)
        for (int interval : { 0, 1, 16, 17, 23, 100, 1000, 5000 })
            check (block, interval);
    for (int interval = 0; interval <= 5000; interval += 499)
        check (0, interval);
}

TEST (Stft, AnalysisAfterResetReadsZeros)
{
    auto stft = makeStft (64, 16);
    EXPECT_EQ (stft.getFftSize(), 64u);
    EXPECT_EQ (stft.getRingLength(), 64u + 17u);
    stft.analyse (0, 0);
    for (size_t k = 0; k < stft.getBands(); ++k)
        ASSERT_EQ (stft.getSpectrum (0)[k], std::complex<float> {});
}

// The frame is rotated so that the window peak is sample 0; the sample before it wraps to the end
// with its sign flipped, which the transform sees as sample -1.
TEST (Stft, FramesAreCentredOnTheWindowPeak)
{
    const size_t block = 100, interval = 25;
    for (size_t before : { 0u, 1u })
    {
        auto stft = makeStft (block, interval);
        const auto n = stft.getFftSize();
        const auto peak = stft.getAnalysisOffset();

        std::vector<float> frame (block, 0.0f);
        frame[peak - before] = 1.0f;
        stft.writeInput (0, 0, block, frame.data());
        stft.advanceInput (block);
        stft.analyse (0, 0);

        const double weight = stft.getAnalysisWindow()[peak - before];
        for (size_t k = 0; k < stft.getBands(); ++k)
        {
            const auto expected = weight * std::polar (1.0, 2.0 * std::numbers::pi * ((double) k + 0.5) * (double) before / (double) n);
            ASSERT_NEAR (stft.getSpectrum (0)[k].real(), expected.real(), 1.0e-5) << before << " " << k;
            ASSERT_NEAR (stft.getSpectrum (0)[k].imag(), expected.imag(), 1.0e-5) << before << " " << k;
        }
    }
}

// Resynthesising every analysed spectrum unchanged returns the input one block later, and every
// output sample is finite from the first one on (the window sums never reach zero).
TEST (Stft, UnchangedSpectraResynthesiseTheInputDelayedByOneBlock)
{
    for (const auto& [block, interval] : { std::pair<size_t, size_t> { 64, 16 }, { 1000, 250 }, { 5292, 1323 }, { 700, 600 } })
    {
        SCOPED_TRACE (std::to_string (block) + "/" + std::to_string (interval));
        auto stft = makeStft (block, interval);

        std::mt19937 rng (5);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        const size_t total = 6 * block + 3 * interval;
        std::vector<float> input (total), output (total);
        for (auto& x : input)
            x = dist (rng);

        for (size_t t = 0; t + interval <= total; t += interval)
        {
            stft.analyse (0, 0);
            stft.synthesise (0);
            stft.readOutput (0, 0, interval, output.data() + t);
            stft.moveOutput (interval);
            stft.writeInput (0, 0, interval, input.data() + t);
            stft.advanceInput (interval);
        }

        const size_t end = total - total % interval;
        for (size_t t = 0; t < end; ++t)
        {
            ASSERT_TRUE (std::isfinite (output[t])) << t;
            const float expected = t < block ? 0.0f : input[t - block];
            ASSERT_NEAR (output[t], expected, 2.0e-4f) << t;
        }
    }
}
