/*
 * Makes repeatable test signals, runs them through an effect in blocks so that its state carries
 * across the cuts, and measures level, peak and finiteness of the result.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// Signals and measurements shared by the modulation-effect and filter tests.
namespace zu::test::modfx
{
inline std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude = 0.5f)
{
    std::vector<float> samples ((size_t) numSamples);
    // The phase comes from the index in double precision, so no rounding error builds up over long
    // signals.
    for (int i = 0; i < numSamples; ++i)
        samples[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
    return samples;
}

inline std::vector<float> noise (int numSamples, unsigned seed, float amplitude = 0.5f)
{
    // The same seed repeats the signal; different seeds give channels that differ.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> value (-amplitude, amplitude);
    std::vector<float> samples ((size_t) numSamples);
    for (auto& s : samples)
        s = value (rng);
    return samples;
}

inline std::vector<float> impulse (int numSamples)
{
    std::vector<float> samples ((size_t) numSamples, 0.0f);
    // Needs at least one sample.
    samples[0] = 1.0f;
    return samples;
}

inline double rms (const std::vector<float>& samples, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += (double) samples[i] * samples[i];
    // The floor of 1 makes the result 0, not NaN, when `from` equals the length.
    return std::sqrt (sum / (double) std::max<size_t> (1, samples.size() - from));
}

// Level of `out` against `in` in dB, measured after the first `settle` samples.
inline double gainDb (const std::vector<float>& in, const std::vector<float>& out, size_t settle)
{
    // A silent input divides by zero and gives infinity or NaN, so `in` needs signal after the
    // settling part.
    return 20.0 * std::log10 (rms (out, settle) / rms (in, settle));
}

inline bool allFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float s)
                        { return std::isfinite (s); });
}

inline float peak (const std::vector<float>& samples)
{
    float p = 0.0f;
    // std::max keeps p when the sample is NaN, so pair this with allFinite.
    for (auto s : samples)
        p = std::max (p, std::abs (s));
    return p;
}

// Runs whole signals through an effect's stereo or mono form in blocks of `block` samples.
template <typename Effect>
void processStereoInBlocks (Effect& effect, std::vector<float>& left, std::vector<float>& right, int block)
{
    // `right` must be at least as long as `left`, whose length sets the loop, and `block` must be
    // positive.
    for (size_t done = 0; done < left.size(); done += (size_t) block)
    {
        const auto n = (int) std::min ((size_t) block, left.size() - done);
        effect.processStereo (left.data() + done, right.data() + done, n);
    }
}

template <typename Effect>
void processMonoInBlocks (Effect& effect, std::vector<float>& samples, int block)
{
    // The last block takes what is left: 100 samples in blocks of 64 run as 64 and 36.
    for (size_t done = 0; done < samples.size(); done += (size_t) block)
        effect.processMono (samples.data() + done, (int) std::min ((size_t) block, samples.size() - done));
}
} // namespace zu::test::modfx
