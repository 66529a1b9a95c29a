// The noise gate's output at a few settings against a stored rendering, so that work on the
// denoiser's speed cannot change its sound: the difference must stay 90 dB below the reference.
//
// Regenerate the data only on purpose, from code whose sound is the intended one:
//   dsp_tests --gtest_also_run_disabled_tests --gtest_filter='DenoiserReference.DISABLED_*'
#include "dsp/NoiseGate.h"
#include "support/StoredRendering.h"
#include "support/TestParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{
struct DenoiserReferenceCase
{
    const char* name;
    double sampleRate;
    int blockSize;
    bool mono;
    float learnedNoiseLevel; // 0: no learning, the floors keep their 0.001 default
    float thresholdDb, ratio, attackMs, releaseMs;
    float hissLevel, toneLevel;
};

// Stored frames per case, from the first block after learning, so the fade-in is part of it.
constexpr size_t denoiserStoredFrames = 4096;

const DenoiserReferenceCase denoiserReferenceCases[] {
    // Hiss at the learned level: every band takes the attenuation path.
    { "HissUnderLearnedFloors", 48000.0, 64, false, 0.01f, 6.0f, 4.0f, 1.0f, 100.0f, 0.01f, 0.0f },
    // Swelling tones over the hiss cross the floors both ways, opening and closing bands.
    { "TonesCrossingTheFloors", 48000.0, 64, false, 0.01f, 12.0f, 3.0f, 1.0f, 50.0f, 0.01f, 0.05f },
    // The parameters' defaults on a loud signal, in blocks that split the vector groups unevenly.
    { "LoudSignalAtTheDefaults", 44100.0, 37, false, 0.0f, 24.0f, 3.0f, 1.0f, 10.0f, 0.1f, 0.5f },
    { "MonoWithASteepRatio", 96000.0, 256, true, 0.003f, 0.0f, 100.0f, 0.1f, 1000.0f, 0.003f, 0.02f },
};

std::string denoiserReferencePath()
{
    return std::string (VELMORIC2_TEST_DATA_DIR) + "/denoiser_reference.f32";
}

// Hiss plus a tone that swells and fades every 0.1 s, a different tone on each side.
std::vector<float> denoiserInput (const DenoiserReferenceCase& c, size_t frames, int channel)
{
    std::mt19937 rng (31u + (unsigned) channel);
    std::uniform_real_distribution<float> hiss (-c.hissLevel, c.hissLevel);
    const double hz = channel == 0 ? 440.0 : 1250.0;
    std::vector<float> x (frames);
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = (double) i / c.sampleRate;
        const double swell = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * 10.0 * t);
        x[i] = hiss (rng) + (float) (c.toneLevel * swell * std::sin (2.0 * juce::MathConstants<double>::pi * hz * t));
    }
    return x;
}

void processDenoiserBlocks (zu::dsp::NoiseGate& gate, const DenoiserReferenceCase& c, std::vector<float>& left, std::vector<float>& right)
{
    for (size_t done = 0; done < left.size(); done += (size_t) c.blockSize)
    {
        const auto n = (int) std::min ((size_t) c.blockSize, left.size() - done);
        if (c.mono)
            gate.processMono (left.data() + done, n);
        else
            gate.processStereo (left.data() + done, right.data() + done, n);
    }
}

// Interleaved stereo frames of the gate's output (a mono case's one channel on both sides).
std::vector<float> renderDenoiser (const DenoiserReferenceCase& c)
{
    zu::test::TestParameters params;
    params.set ("denoiseEnabled", 1.0f);
    params.set ("denoiseFilterBandThreshold", c.thresholdDb);
    params.set ("denoiseRatio", c.ratio);
    params.set ("denoiseAttack", c.attackMs);
    params.set ("denoiseRelease", c.releaseMs);
    zu::dsp::NoiseGate gate;
    gate.attach (&params.tree);
    gate.prepare (c.sampleRate, c.blockSize);

    if (c.learnedNoiseLevel > 0.0f)
    {
        // Whole blocks up to the one in which learning ends.
        const auto learnFrames = ((size_t) c.sampleRate + (size_t) c.blockSize - 1) / (size_t) c.blockSize * (size_t) c.blockSize;
        std::mt19937 rng (5u);
        std::uniform_real_distribution<float> noise (-c.learnedNoiseLevel, c.learnedNoiseLevel);
        std::vector<float> left (learnFrames), right (learnFrames);
        for (size_t i = 0; i < learnFrames; ++i)
        {
            left[i] = noise (rng);
            right[i] = noise (rng);
        }
        gate.startNoiseLearning();
        processDenoiserBlocks (gate, c, left, right);
        EXPECT_FALSE (gate.isLearningNoise());
    }

    auto left = denoiserInput (c, denoiserStoredFrames, 0);
    auto right = denoiserInput (c, denoiserStoredFrames, 1);
    processDenoiserBlocks (gate, c, left, right);

    std::vector<float> out;
    out.reserve (2 * denoiserStoredFrames);
    for (size_t i = 0; i < denoiserStoredFrames; ++i)
    {
        out.push_back (left[i]);
        out.push_back (c.mono ? left[i] : right[i]);
    }
    return out;
}
} // namespace

TEST (DenoiserReference, OutputStaysWithin90dBOfTheStoredRendering)
{
    const auto reference = zu::test::readStoredRendering (denoiserReferencePath(), std::size (denoiserReferenceCases) * 2 * denoiserStoredFrames);
    ASSERT_FALSE (reference.empty()) << "missing or mis-sized " << denoiserReferencePath();

    for (size_t k = 0; k < std::size (denoiserReferenceCases); ++k)
    {
        const auto& c = denoiserReferenceCases[k];
        SCOPED_TRACE (c.name);
        const auto out = renderDenoiser (c);
        // Each channel on its own, so that a fault on one side cannot hide behind a louder other.
        for (size_t channel = 0; channel < 2; ++channel)
        {
            const auto difference = zu::test::compareWithStored (out, reference, k * 2 * denoiserStoredFrames, channel, 2);
            ASSERT_GT (difference.referenceEnergy, 1.0e-9) << "channel " << channel;
            EXPECT_LT (difference.relativeDb(), -90.0) << "channel " << channel;
        }
    }
}

TEST (DenoiserReference, DISABLED_WriteReference)
{
    std::ofstream file (denoiserReferencePath(), std::ios::binary | std::ios::trunc);
    for (const auto& c : denoiserReferenceCases)
        ASSERT_TRUE (zu::test::appendToStoredRendering (file, renderDenoiser (c)));
}
