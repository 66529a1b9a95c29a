#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace zu::test::spectral
{
inline std::vector<float> sine (double hz, double rate, size_t length, float amplitude = 0.5f)
{
    std::vector<float> x (length);
    for (size_t i = 0; i < length; ++i)
        x[i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);
    return x;
}

// Level of each frequency in the last 16384 samples of a signal, from a Hann-windowed FFT.
class Spectrum
{
public:
    static constexpr int order = 14;
    static constexpr int size = 1 << order;

    Spectrum (const std::vector<float>& signal, double sampleRate)
        : rate (sampleRate), magnitudes ((size_t) (2 * size), 0.0f)
    {
        const size_t start = signal.size() - (size_t) size;
        for (size_t i = 0; i < (size_t) size; ++i)
        {
            const double hann = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) size);
            magnitudes[i] = signal[start + i] * (float) hann;
        }
        juce::dsp::FFT fft (order);
        fft.performFrequencyOnlyForwardTransform (magnitudes.data());
    }

    // The frequency of the strongest bin above 20 Hz.
    double dominantFrequency() const
    {
        size_t best = binOf (20.0);
        for (size_t k = best; k < (size_t) size / 2; ++k)
            if (magnitudes[k] > magnitudes[best])
                best = k;
        return (double) best * rate / size;
    }

    // The strongest level within 1 % of a frequency.
    float levelNear (double hz) const
    {
        float level = 0.0f;
        for (size_t k = binOf (hz * 0.99); k <= binOf (hz * 1.01); ++k)
            level = std::max (level, magnitudes[k]);
        return level;
    }

private:
    size_t binOf (double hz) const { return (size_t) std::lround (hz * size / rate); }

    double rate;
    std::vector<float> magnitudes;
};
} // namespace zu::test::spectral
