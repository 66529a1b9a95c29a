/*
 * Makes test signals and turns processed audio into levels. A sine or seeded noise goes through
 * runBlocks, which calls a processor block by block, and amplitudeAt, rms and decibels then
 * measure a range of the result. Ranges are half open and must not be empty, because both
 * measurements divide by to - from.
 */
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <vector>

namespace zu::test::tone
{
inline std::vector<float> sine (double frequency, double rate, int numSamples, float amplitude = 0.5f)
{
    std::vector<float> s ((size_t) numSamples);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) i / rate);
    return s;
}

inline std::vector<float> noise (int numSamples, float amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-amplitude, amplitude);
    std::vector<float> s ((size_t) numSamples);
    for (auto& v : s)
        v = d (rng);
    return s;
}

// Runs a stereo (or mono, right empty) signal through process in blocks; returns the left output.
template <typename Process>
std::vector<float> runBlocks (Process&& process, std::vector<float> left, std::vector<float> right, int block)
{
    for (size_t done = 0; done < left.size(); done += (size_t) block)
    {
        const auto n = (int) std::min ((size_t) block, left.size() - done);
        // The last block may be shorter than the others. A right channel that is given needs at
        // least the length of the left.
        process (left.data() + done, right.empty() ? nullptr : right.data() + done, n);
    }
    return left;
}

// Complex amplitude at one frequency over samples [from, to).
inline std::complex<double> amplitudeAt (const std::vector<float>& s, double frequency, double rate, size_t from, size_t to)
{
    std::complex<double> sum;
    for (size_t i = from; i < to; ++i)
        sum += (double) s[i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency * (double) i / rate);
    // A real sine splits evenly between the positive and negative frequency, so the factor 2
    // restores its amplitude: 0.5 reads as about 0.5 over whole periods.
    return sum * (2.0 / (double) (to - from));
}

inline double rms (const std::vector<float>& s, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) s[i] * s[i];
    return std::sqrt (sum / (double) (to - from));
}

inline double decibels (double ratio)
{
    // The floor turns silence into -600 dB instead of minus infinity.
    return 20.0 * std::log10 (std::max (ratio, 1.0e-30));
}
} // namespace zu::test::tone
