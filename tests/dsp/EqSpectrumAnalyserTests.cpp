/*
 * Feeds known signals to the analyser's pre and post captures and reads the smoothed dB spectra
 * back. Samples collect until a frame is full, and each frame then moves the stored spectrum 30 %
 * of the way to its own level, starting from -100 dB. The tests therefore either push many frames
 * and expect the final level, or push exactly one and expect the first step.
 */
#include <gtest/gtest.h>

#include "SpectrumProbe.h"
#include "dsp/EqSpectrumAnalyser.h"

#include <algorithm>
#include <cmath>
#include <vector>

using zu::dsp::EqSpectrumAnalyser;

namespace
{
std::vector<float> preSpectrum (const EqSpectrumAnalyser& analyser)
{
    std::vector<float> s (EqSpectrumAnalyser::numBins);
    analyser.copyPreSpectrum (s.data());
    return s;
}
} // namespace

TEST (EqSpectrumAnalyser, ConvergesOnASineAtItsBinAndLevel)
{
    // A bin-centred sine of amplitude A reads 20 log10 (A / 2) dB through the Hann window's gain of 0.5.
    struct Case
    {
        EqSpectrumAnalyser::Window window;
        int bin;
        float amplitude;
    };
    const Case cases[] = {
        { EqSpectrumAnalyser::Window::periodicHann, 100, 0.5f },
        { EqSpectrumAnalyser::Window::periodicHann, 700, 0.05f },
        { EqSpectrumAnalyser::Window::symmetricHann, 256, 1.0f },
    };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bin);
        EqSpectrumAnalyser analyser (c.window);
        const auto frequency = c.bin * rate / EqSpectrumAnalyser::frameSize;
        // Each frame leaves 0.7 of the distance to the final level, so after 40 of them less than
        // a millionth remains, far inside the 0.05 dB tolerance.
        const auto signal = zu::test::sine (frequency, rate, 40 * EqSpectrumAnalyser::frameSize, c.amplitude);
        for (size_t start = 0; start < signal.size(); start += 300)
            analyser.pushPre (signal.data() + start, (int) std::min<size_t> (300, signal.size() - start));

        const auto s = preSpectrum (analyser);
        EXPECT_EQ (std::max_element (s.begin(), s.end()) - s.begin(), c.bin);
        // An amplitude of 0.5 reads 20 log10 (0.25) = -12.04 dB.
        EXPECT_NEAR (s[(size_t) c.bin], 20.0f * std::log10 (c.amplitude / 2.0f), 0.05f);
        EXPECT_LT (s[(size_t) c.bin + 40], s[(size_t) c.bin] - 60.0f);
        EXPECT_TRUE (analyser.clearNewPreSpectrum());
        EXPECT_FALSE (analyser.hasNewPostSpectrum()) << "the post capture had no input";
    }
}

TEST (EqSpectrumAnalyser, FramesSpanBlocksAndSmoothThreeTenthsNew)
{
    EqSpectrumAnalyser whole (EqSpectrumAnalyser::Window::periodicHann);
    EqSpectrumAnalyser sampleBySample (EqSpectrumAnalyser::Window::periodicHann);
    const auto signal = zu::test::sine (1000.0, 48000.0, EqSpectrumAnalyser::frameSize, 0.5f);

    sampleBySample.pushPre (signal.data(), EqSpectrumAnalyser::frameSize - 1);
    EXPECT_FALSE (sampleBySample.hasNewPreSpectrum()) << "no spectrum before a frame is complete";
    EXPECT_EQ (preSpectrum (sampleBySample), std::vector<float> (EqSpectrumAnalyser::numBins, -100.0f));
    sampleBySample.pushPre (signal.data() + EqSpectrumAnalyser::frameSize - 1, 1);
    whole.pushPre (signal.data(), EqSpectrumAnalyser::frameSize);
    // Compared exactly: how the samples are split into pushes must not change the result.
    EXPECT_EQ (preSpectrum (whole), preSpectrum (sampleBySample));

    // One frame moves the floor 30 % of the way to the frame's level.
    const auto after = preSpectrum (whole);
    const auto peak = *std::max_element (after.begin(), after.end());
    // That is 0.3 x -12.04 - 70 = -73.6 dB; the tolerance allows for a sine that was not placed on
    // a bin centre.
    EXPECT_NEAR (peak, 0.3f * (20.0f * std::log10 (0.25f)) + 0.7f * -100.0f, 0.5f);

    whole.reset();
    EXPECT_EQ (preSpectrum (whole), std::vector<float> (EqSpectrumAnalyser::numBins, -100.0f));
}

TEST (EqSpectrumAnalyser, NonFiniteInputLeavesTheAverageUsable)
{
    EqSpectrumAnalyser analyser (EqSpectrumAnalyser::Window::periodicHann);
    // A full frame, so that a spectrum is computed from it. Each update keeps 0.7 of the old
    // value, so a NaN that got into the average would never leave it.
    std::vector<float> bad (EqSpectrumAnalyser::frameSize, std::numeric_limits<float>::quiet_NaN());
    analyser.pushPost (bad.data(), (int) bad.size());
    std::vector<float> s (EqSpectrumAnalyser::numBins);
    analyser.copyPostSpectrum (s.data());
    EXPECT_TRUE (std::all_of (s.begin(), s.end(), [] (float x)
                              { return std::isfinite (x); }));
}
