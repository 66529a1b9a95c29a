#pragma once

#include <cmath>
#include <juce_dsp/juce_dsp.h>
#include <vector>

namespace zu::test
{
// Magnitude spectrum of a Hann-windowed stretch of a signal, for checking which frequencies a
// pitch effect produces.
class SpectrumProbe
{
public:
    static constexpr int order = 14;
    static constexpr int size = 1 << order;

    SpectrumProbe (const std::vector<float>& signal, size_t start, double sampleRate)
        : rate (sampleRate), magnitudes ((size_t) (2 * size), 0.0f)
    {
        juce::dsp::WindowingFunction<float> window ((size_t) size, juce::dsp::WindowingFunction<float>::hann, false);
        std::copy_n (signal.begin() + (std::ptrdiff_t) start, size, magnitudes.begin());
        window.multiplyWithWindowingTable (magnitudes.data(), (size_t) size);
        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (magnitudes.data(), true);
    }

    // The strongest component near a frequency (within two bins either side).
    float levelAt (double frequency) const
    {
        const auto centre = (int) std::lround (frequency / binWidth());
        float level = 0.0f;
        for (int bin = std::max (1, centre - 2); bin <= std::min (size / 2, centre + 2); ++bin)
            level = std::max (level, magnitudes[(size_t) bin]);
        return level;
    }

    // The frequency of the strongest bin above the given floor.
    double dominantFrequency (double above = 30.0) const
    {
        int best = (int) std::ceil (above / binWidth());
        for (int bin = best; bin <= size / 2; ++bin)
            if (magnitudes[(size_t) bin] > magnitudes[(size_t) best])
                best = bin;
        return best * binWidth();
    }

    double binWidth() const { return rate / size; }

private:
    double rate;
    std::vector<float> magnitudes;
};

inline std::vector<float> sine (double frequency, double sampleRate, size_t length, float amplitude = 0.5f)
{
    std::vector<float> out (length);
    for (size_t i = 0; i < length; ++i)
        out[i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / sampleRate);
    return out;
}
} // namespace zu::test
