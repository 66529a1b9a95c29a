// The spectral engine's output at a few settings against a stored rendering, so that work on its
// speed cannot change its sound: the difference must stay 90 dB below the reference.
//
// Regenerate the data only on purpose, from code whose sound is the intended one:
//   dsp_tests --gtest_also_run_disabled_tests --gtest_filter='SpectralReference.DISABLED_*'
// That writes the rendering of the kernels this machine runs; the four-float one comes from the
// Windows build (scripts/build-windows, then the same command under Wine).
#include "dsp/SpectralPitchEngine.h"
#include "dsp/spectral/FloatVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{
struct ReferenceCase
{
    const char* name;
    double sampleRate;
    int blockSize;
    float semitones;
    std::array<float, 5> voiceGains;
    bool split;
    float formantFactor;
    bool formantCompensate;
};

// Stored frames per case, taken after the engine's latency so that every one carries wet signal.
constexpr size_t storedFrames = 4096;
constexpr size_t skippedFrames = 14000;

const ReferenceCase referenceCases[] {
    { "OneVoicePlus7At48k", 48000.0, 64, 7.0f, { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f }, false, 1.0f, false },
    { "FiveVoicesPlus7At48k", 48000.0, 64, 7.0f, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }, false, 1.0f, false },
    { "SplitMinus5At44k", 44100.0, 48, -5.0f, { 0.0f, 0.7f, 1.0f, 0.0f, 0.3f }, true, 1.0f, false },
    { "FormantsPlus3At96k", 96000.0, 256, 3.0f, { 0.0f, 0.0f, 1.0f, 0.4f, 0.0f }, false, 1.3f, true },
};

// Little-endian 32-bit floats, the cases one after another, each interleaved stereo. The four- and
// eight-float kernels add in different orders, and the engine's peak and phase decisions carry those
// last bits far beyond 90 dB: each kernel width has a rendering of its own.
std::string dataPath()
{
    const auto* name = zu::dsp::simd::wideVectorsAvailable() ? "/spectral_reference.f32" : "/spectral_reference_float4.f32";
    return std::string (VELMORIC2_TEST_DATA_DIR) + name;
}

// Plucked strings, one every 0.15 s, different in each channel, with a breath of noise.
std::vector<float> pluckedInput (double rate, size_t frames, int channel)
{
    std::mt19937 rng (11u + (unsigned) channel);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> x (frames, 0.0f);
    const auto period = (size_t) (0.15 * rate);
    constexpr double notes[] { 110.0, 164.8, 220.0, 277.2, 329.6 };
    for (size_t start = (size_t) channel * period / 2, n = 0; start < frames; start += period, ++n)
    {
        const double hz = notes[(n + (size_t) channel) % std::size (notes)];
        for (size_t i = start; i < frames; ++i)
        {
            const double t = (double) (i - start) / rate;
            double tone = 0.0;
            for (int h = 1; h <= 6; ++h)
                tone += std::sin (2.0 * juce::MathConstants<double>::pi * hz * h * t) / h;
            x[i] += (float) (0.25 * std::exp (-6.0 * t) * tone);
        }
    }
    for (auto& v : x)
        v += 0.001f * noise (rng);
    return x;
}

// Interleaved stereo frames of the engine's output after the skipped ones.
std::vector<float> render (const ReferenceCase& c)
{
    zu::dsp::SpectralPitchEngine engine (1234u);
    engine.setSemitones (c.semitones);
    engine.setSplitComputation (c.split);
    engine.setFormantFactor (c.formantFactor);
    engine.setFormantCompensate (c.formantCompensate);
    for (size_t v = 0; v < 5; ++v)
        engine.voiceGains[v] = c.voiceGains[v];
    engine.prepare (c.sampleRate, c.blockSize);

    const size_t frames = skippedFrames + storedFrames;
    auto left = pluckedInput (c.sampleRate, frames, 0);
    auto right = pluckedInput (c.sampleRate, frames, 1);
    for (size_t done = 0; done < frames; done += (size_t) c.blockSize)
    {
        const auto n = (int) std::min ((size_t) c.blockSize, frames - done);
        engine.process (left.data() + done, right.data() + done, n);
    }

    std::vector<float> out;
    out.reserve (2 * storedFrames);
    for (size_t i = skippedFrames; i < frames; ++i)
    {
        out.push_back (left[i]);
        out.push_back (right[i]);
    }
    return out;
}

std::vector<float> readReference()
{
    std::ifstream file (dataPath(), std::ios::binary);
    std::vector<float> data (std::size (referenceCases) * 2 * storedFrames);
    file.read (reinterpret_cast<char*> (data.data()), (std::streamsize) (data.size() * sizeof (float)));
    if (! file || file.peek() != std::char_traits<char>::eof())
        return {};
    return data;
}
} // namespace

TEST (SpectralReference, OutputStaysWithin90dBOfTheStoredRendering)
{
    const auto reference = readReference();
    ASSERT_FALSE (reference.empty()) << "missing or mis-sized " << dataPath();

    for (size_t k = 0; k < std::size (referenceCases); ++k)
    {
        const auto& c = referenceCases[k];
        SCOPED_TRACE (c.name);
        const auto out = render (c);
        double signal = 0.0, error = 0.0;
        for (size_t i = 0; i < out.size(); ++i)
        {
            const double r = reference[k * 2 * storedFrames + i];
            signal += r * r;
            error += (out[i] - r) * (out[i] - r);
        }
        ASSERT_GT (signal, 1.0e-3);
        EXPECT_LT (10.0 * std::log10 ((error + 1.0e-30) / signal), -90.0);
    }
}

TEST (SpectralReference, DISABLED_WriteReference)
{
    std::ofstream file (dataPath(), std::ios::binary | std::ios::trunc);
    for (const auto& c : referenceCases)
    {
        const auto out = render (c);
        file.write (reinterpret_cast<const char*> (out.data()), (std::streamsize) (out.size() * sizeof (float)));
    }
    ASSERT_TRUE (file.good());
}
