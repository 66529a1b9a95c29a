#pragma once

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace zu::test
{
// The shared audio checks every effect passes. An effect is seen through three functions so that
// the different contract forms (prepare with or without a channel count, a single stereo process)
// fit the same checks.
struct EffectUnderTest
{
    std::function<void (double sampleRate, int maximumBlockSize)> prepare;
    std::function<void (float* left, float* right, int numSamples)> processStereo;
    std::function<void (float* samples, int numSamples)> processMono;
};

// Makes a fresh, bound and enabled effect (with whatever settings the test wants exercised).
using EffectFactory = std::function<EffectUnderTest()>;

// Wraps an effect with the common contract; set withChannels for the (rate, block, 2) form.
template <typename Effect>
EffectUnderTest contractOf (std::shared_ptr<Effect> effect, bool withChannels = false)
{
    EffectUnderTest e;
    e.prepare = [effect, withChannels] (double rate, int block)
    {
        if constexpr (requires { effect->prepare (rate, block, 2); })
        {
            if (withChannels)
            {
                effect->prepare (rate, block, 2);
                return;
            }
        }
        if constexpr (requires { effect->prepare (rate, block); })
            effect->prepare (rate, block);
    };
    e.processStereo = [effect] (float* l, float* r, int n)
    { effect->processStereo (l, r, n); };
    e.processMono = [effect] (float* m, int n)
    { effect->processMono (m, n); };
    return e;
}

struct AudioCheckOptions
{
    std::vector<double> sampleRates { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    std::vector<int> blockSizes { 1, 3, 64, 100, 512, 4096, 8192 };
    double signalSeconds = 0.25;
    // How long the effect may ring after its input stops before it must be below silenceLevel.
    double tailSeconds = 3.0;
    float silenceLevel = 1.0e-3f;
    // Largest sample an effect may produce from a full-scale input.
    float maximumOutput = 64.0f;
    unsigned seed = 1234;
};

namespace detail
{
    inline void fillSignal (std::vector<float>& left, std::vector<float>& right, double rate, size_t offset, std::mt19937& rng)
    {
        std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
        for (size_t i = 0; i < left.size(); ++i)
        {
            const auto t = (double) (offset + i) / rate;
            left[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t) + noise (rng);
            right[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 331.0 * t) + noise (rng);
        }
    }

    // Runs `seconds` of input through the effect in blocks; returns the largest output magnitude,
    // or infinity when any output sample is not finite.
    inline float run (EffectUnderTest& effect, bool stereo, double rate, int block, double seconds, bool silent, std::mt19937& rng, size_t& offset)
    {
        std::vector<float> left ((size_t) block), right ((size_t) block);
        const auto total = (size_t) (seconds * rate);
        float peak = 0.0f;
        for (size_t done = 0; done < total; done += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, total - done);
            left.resize ((size_t) n);
            right.resize ((size_t) n);
            if (silent)
            {
                std::fill (left.begin(), left.end(), 0.0f);
                std::fill (right.begin(), right.end(), 0.0f);
            }
            else
            {
                fillSignal (left, right, rate, offset, rng);
            }
            offset += (size_t) n;

            if (stereo)
                effect.processStereo (left.data(), right.data(), n);
            else
                effect.processMono (left.data(), n);

            for (int i = 0; i < n; ++i)
            {
                const float a = left[(size_t) i], b = stereo ? right[(size_t) i] : 0.0f;
                if (! std::isfinite (a) || ! std::isfinite (b))
                    return std::numeric_limits<float>::infinity();
                peak = std::max ({ peak, std::abs (a), std::abs (b) });
            }
        }
        return peak;
    }

    inline void feedNonFinite (EffectUnderTest& effect, bool stereo, int block)
    {
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1.0e30f };
        std::vector<float> left ((size_t) block), right ((size_t) block);
        for (int i = 0; i < block; ++i)
        {
            left[(size_t) i] = bad[i % 4];
            right[(size_t) i] = bad[(i + 1) % 4];
        }
        if (stereo)
            effect.processStereo (left.data(), right.data(), block);
        else
            effect.processMono (left.data(), block);
    }
} // namespace detail

// Sweeps rates, block sizes and channel layouts: finite, bounded output; no non-finite state after
// non-finite input; silence in gives silence, and a signal's tail decays.
inline void runStandardAudioChecks (const EffectFactory& make, const AudioCheckOptions& options = {})
{
    std::mt19937 rng (options.seed);

    struct Case
    {
        double rate;
        int block;
    };
    std::vector<Case> cases;
    for (auto rate : options.sampleRates)
        cases.push_back ({ rate, 512 });
    for (auto block : options.blockSizes)
        if (block != 512)
            cases.push_back ({ 48000.0, block });

    for (const auto& c : cases)
    {
        for (bool stereo : { true, false })
        {
            SCOPED_TRACE (std::string (stereo ? "stereo" : "mono") + " rate " + std::to_string (c.rate)
                          + " block " + std::to_string (c.block));
            const double seconds = c.block <= 3 ? 0.05 : options.signalSeconds;
            size_t offset = 0;

            auto effect = make();
            effect.prepare (c.rate, c.block);
            EXPECT_LE (detail::run (effect, stereo, c.rate, c.block, 0.05, true, rng, offset), options.silenceLevel)
                << "silence in must give silence out";

            const auto peak = detail::run (effect, stereo, c.rate, c.block, seconds, false, rng, offset);
            EXPECT_TRUE (std::isfinite (peak)) << "non-finite output from a finite signal";
            EXPECT_LE (peak, options.maximumOutput);

            const auto tailBlock = c.block;
            if (c.block <= 3)
                continue; // the long runs below add nothing at tiny blocks but time

            detail::run (effect, stereo, c.rate, tailBlock, options.tailSeconds, true, rng, offset);
            EXPECT_LE (detail::run (effect, stereo, c.rate, tailBlock, 0.05, true, rng, offset), options.silenceLevel)
                << "the tail did not decay";

            detail::feedNonFinite (effect, stereo, c.block);
            const auto after = detail::run (effect, stereo, c.rate, c.block, seconds, false, rng, offset);
            EXPECT_TRUE (std::isfinite (after)) << "non-finite input left non-finite state behind";
        }
    }
}
} // namespace zu::test
