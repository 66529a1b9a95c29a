#include <gtest/gtest.h>

#include "SpectralTestSignals.h"
#include "dsp/SpectralPitchEngine.h"
#include "support/AllocationCounter.h"
#include "support/AudioChecks.h"

#include <thread>

using zu::dsp::SpectralPitchEngine;
using namespace zu::test::spectral;

namespace
{
struct Stereo
{
    std::vector<float> left, right;
};

// Runs a signal through the engine in blocks; both channels carry the same input.
Stereo run (SpectralPitchEngine& engine, const std::vector<float>& input, int block)
{
    Stereo out { input, input };
    for (size_t done = 0; done < input.size(); done += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, input.size() - done);
        engine.process (out.left.data() + done, out.right.data() + done, n);
    }
    return out;
}

void setVoiceGains (SpectralPitchEngine& engine, std::array<float, 5> gains)
{
    for (size_t v = 0; v < gains.size(); ++v)
        engine.voiceGains[v] = gains[v];
}

// The position of the largest magnitude: where an impulse came out.
size_t peakPosition (const std::vector<float>& x)
{
    return (size_t) std::distance (x.begin(), std::max_element (x.begin(), x.end(), [] (float a, float b)
                                                                { return std::abs (a) < std::abs (b); }));
}

// The contract the shared audio checks drive, around an engine; mono runs a copy as the right channel.
struct EngineEffect
{
    explicit EngineEffect (uint32_t seed)
        : engine (seed) {}

    void prepare (double rate, int block)
    {
        engine.prepare (rate, block);
        scratch.assign ((size_t) block, 0.0f);
    }

    void processStereo (float* left, float* right, int n) { engine.process (left, right, n); }

    void processMono (float* samples, int n)
    {
        std::copy (samples, samples + n, scratch.begin());
        engine.process (samples, scratch.data(), n);
    }

    SpectralPitchEngine engine;
    std::vector<float> scratch;
};
} // namespace

TEST (SpectralPitchEngine, BlockAndIntervalSettingsFollowTheirRules)
{
    const struct
    {
        int block, interval, expectedBlock, expectedInterval;
    } cases[] = {
        { 40, 0, 64, 16 }, // the shortest block, a quarter of it as interval
        { 0, 10, 64, 16 }, // the shortest interval, four of them as block
        { 1000, 2000, 1000, 250 }, // an interval beyond the block falls back to a quarter of it
        { 1000, 600, 1000, 600 }, // anything between a quarter and the block is kept
        { 1000, 0, 1000, 250 },
        { 0, 1000, 4000, 1000 },
        { 10000, 1, 10000, 16 },
        { 10, 20, 64, 16 },
    };
    for (const auto& c : cases)
    {
        const auto g = SpectralPitchEngine::resolveGeometry (c.block, c.interval, 44100.0);
        EXPECT_EQ (g.blockSamples, c.expectedBlock) << c.block << "/" << c.interval;
        EXPECT_EQ (g.intervalSamples, c.expectedInterval) << c.block << "/" << c.interval;
    }
}

TEST (SpectralPitchEngine, DefaultsGiveA120msBlockAndReportItsLatency)
{
    const struct
    {
        double rate;
        int block, interval;
    } cases[] = { { 44100.0, 5292, 1323 }, { 48000.0, 5760, 1440 } };

    for (const auto& c : cases)
    {
        const auto g = SpectralPitchEngine::resolveGeometry (0, 0, c.rate);
        EXPECT_EQ (g.blockSamples, c.block);
        EXPECT_EQ (g.intervalSamples, c.interval);

        SpectralPitchEngine engine (1);
        engine.prepare (c.rate, 512);
        EXPECT_EQ (engine.getLatencySamples(), c.block);
        engine.setSplitComputation (true);
        EXPECT_EQ (engine.getLatencySamples(), c.block + c.interval);
    }
}

TEST (SpectralPitchEngine, LatencyBeforePrepareIsThatOf44100)
{
    SpectralPitchEngine engine (1);
    EXPECT_EQ (engine.getLatencySamples(), 0);
    engine.setBlockSamples (0);
    EXPECT_EQ (engine.getLatencySamples(), 5292);
}

// With every voice off the engine only scales the block: no delay, even with the delayed dry on.
TEST (SpectralPitchEngine, DryOnlyPathsScaleWithoutDelay)
{
    const auto input = sine (300.0, 44100.0, 4096);
    for (const auto& [dry, factor] : { std::pair { 1.0f, 1.0f }, std::pair { 0.5f, 0.5f }, std::pair { 0.00005f, 0.0f } })
    {
        SpectralPitchEngine engine (1);
        setVoiceGains (engine, { 0, 0, 0, 0, 0 });
        engine.dryGain = dry;
        engine.delayDry = true;
        engine.prepare (44100.0, 512);
        const auto out = run (engine, input, 512);
        for (size_t i = 0; i < input.size(); ++i)
        {
            ASSERT_EQ (out.left[i], input[i] * factor) << dry << " " << i;
            ASSERT_EQ (out.right[i], input[i] * factor) << dry << " " << i;
        }
    }
}

TEST (SpectralPitchEngine, DelayedDryLinesUpWithTheLatency)
{
    for (bool split : { false, true })
    {
        SpectralPitchEngine engine (1);
        setVoiceGains (engine, { 0, 0, 0.001f, 0, 0 });
        engine.dryGain = 1.0f;
        engine.delayDry = true;
        engine.setBlockSamples (1024);
        engine.setSplitComputation (split);
        engine.prepare (44100.0, 256);

        std::vector<float> impulse (8192, 0.0f);
        impulse[100] = 1.0f;
        const auto out = run (engine, impulse, 256);
        EXPECT_EQ (peakPosition (out.left), 100u + (size_t) engine.getLatencySamples()) << split;
        EXPECT_EQ (engine.getLatencySamples(), split ? 1024 + 256 : 1024);
    }
}

// Transposition checked by spectrum: the strongest frequency of the output and how far the input's
// own frequency lies below it.
TEST (SpectralPitchEngine, VoicesTransposeByTheirOctavesAroundTheSemitones)
{
    const struct
    {
        float semitones;
        std::array<float, 5> gains;
        double expectedHz;
    } cases[] = {
        { 12.0f, { 0, 0, 1, 0, 0 }, 880.0 },
        { 0.0f, { 1, 0, 0, 0, 0 }, 110.0 },
        { 0.0f, { 0, 1, 0, 0, 0 }, 220.0 },
        { 0.0f, { 0, 0, 1, 0, 0 }, 440.0 },
        { 0.0f, { 0, 0, 0, 0, 1 }, 1760.0 },
        { -5.0f, { 0, 0, 0, 1, 0 }, 440.0 * std::pow (2.0, 7.0 / 12.0) },
    };

    const double rate = 44100.0;
    const auto input = sine (440.0, rate, 65536);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.semitones) + " st, expecting " + std::to_string (c.expectedHz));
        SpectralPitchEngine engine (7);
        setVoiceGains (engine, c.gains);
        engine.setSemitones (c.semitones);
        engine.setTonalityLimit (8000.0f);
        engine.prepare (rate, 512);
        const auto out = run (engine, input, 512);

        const Spectrum spectrum (out.left, rate);
        EXPECT_NEAR (spectrum.dominantFrequency(), c.expectedHz, c.expectedHz * 0.01);
        if (std::abs (c.expectedHz - 440.0) > 1.0)
        {
            EXPECT_LT (spectrum.levelNear (440.0), 0.03f * spectrum.levelNear (c.expectedHz));
        }
        // The voice keeps the input's level to within a few dB.
        EXPECT_GT (spectrum.levelNear (c.expectedHz), 0.5f * Spectrum (input, rate).levelNear (440.0));
    }
}

// After at least two blocks of silence the voices pass the (silent) input itself, which lets the
// ramp be read directly from the output.
TEST (SpectralPitchEngine, VoiceLevelsRampOnAndOffIn256SamplesAt44100)
{
    SpectralPitchEngine engine (1);
    engine.setBlockSamples (64);
    setVoiceGains (engine, { 1, 0, 0, 0, 0 });
    engine.prepare (44100.0, 64);

    const float tiny = 1.0e-9f;
    const std::vector<float> quiet (64, tiny);
    for (int i = 0; i < 8; ++i)
        run (engine, quiet, 64);

    const auto gainsOfVoice2 = [&] (float gain)
    {
        engine.voiceGains[2] = gain;
        std::vector<float> levels;
        for (int i = 0; i < 6; ++i)
        {
            const auto out = run (engine, quiet, 64);
            for (float x : out.left)
                levels.push_back (x / tiny - 1.0f); // voice 0 contributes the input once
        }
        return levels;
    };

    const float step = 1.0f / (44100.0f * 0.0058f);
    const auto up = gainsOfVoice2 (1.0f);
    for (size_t i = 0; i < up.size(); ++i)
        ASSERT_NEAR (up[i], std::min (1.0f, (float) (i + 1) * step), 1.0e-4f) << i;
    EXPECT_LT (up[254], 1.0f);
    EXPECT_EQ (up[256], 1.0f);

    const auto down = gainsOfVoice2 (0.0f);
    for (size_t i = 0; i < down.size(); ++i)
        ASSERT_NEAR (down[i], std::max (0.0f, 1.0f - (float) (i + 1) * step), 1.0e-4f) << i;
}

// A rebuild requested on the message thread is built there and taken up at the next block; one
// requested elsewhere (host automation) goes through the message thread while the old core runs on.
TEST (SpectralPitchEngine, RebuildsArePublishedWithoutTheAudioThreadWaitingThreaded)
{
    SpectralPitchEngine engine (3);
    setVoiceGains (engine, { 0, 0, 0.001f, 0, 0 });
    engine.dryGain = 1.0f;
    engine.delayDry = true;
    engine.setBlockSamples (1024);
    engine.prepare (44100.0, 256);

    std::vector<float> impulse (4096, 0.0f);
    impulse[10] = 1.0f;
    const auto delayOf = [&]
    { return peakPosition (run (engine, impulse, 256).left) - 10; };
    EXPECT_EQ (delayOf(), 1024u);

    engine.setBlockSamples (2048);
    EXPECT_EQ (engine.getLatencySamples(), 2048);
    impulse.resize (8192);
    EXPECT_EQ (delayOf(), 2048u);

    std::thread automation ([&]
                            { engine.setBlockSamples (512); });
    automation.join();
    EXPECT_EQ (engine.getLatencySamples(), 512);
    EXPECT_EQ (delayOf(), 2048u) << "the old core keeps running until the new one is ready";

    engine.handleUpdateNowIfNeeded();
    EXPECT_EQ (delayOf(), 512u);
}

TEST (SpectralPitchEngine, ProcessingAllocatesNothing)
{
    for (bool split : { false, true })
    {
        SpectralPitchEngine engine (1);
        engine.setBlockSamples (2048);
        engine.setSplitComputation (split);
        engine.setFormantFactor (1.5f);
        engine.setFormantCompensate (true);
        setVoiceGains (engine, { 0.5f, 0.5f, 1, 0.5f, 0.5f });
        engine.dryGain = 0.5f;
        engine.delayDry = true;
        engine.prepare (48000.0, 128);

        auto input = sine (220.0, 48000.0, 16384);
        std::vector<float> right = input;
        run (engine, input, 128); // past the first block, which reanalyses

        zu::test::AllocationCounter counter;
        for (size_t done = 0; done < input.size(); done += 128)
        {
            if (done == 4096)
                engine.voiceGains[4] = 0.0f;
            if (done == 8192)
                engine.setSemitones (-7.0f);
            engine.process (input.data() + done, right.data() + done, 128);
        }
        EXPECT_EQ (counter.count(), 0u) << split;
    }
}

TEST (SpectralPitchEngine, TheSameSeedGivesTheSameOutput)
{
    const auto input = sine (523.0, 44100.0, 20000);
    const auto render = [&] (uint32_t seed)
    {
        SpectralPitchEngine engine (seed);
        engine.setBlockSamples (2048);
        setVoiceGains (engine, { 1, 1, 1, 1, 1 });
        engine.prepare (44100.0, 500);
        return run (engine, input, 500).left;
    };
    EXPECT_EQ (render (42), render (42));
}

// Formants with an estimated base see all-zero spectra while the input starts silent; the envelope's
// reach then came out as zero and divided 0 by 0.
TEST (SpectralPitchEngine, FormantsWithAnEstimatedBaseStayFiniteThroughSilence)
{
    SpectralPitchEngine engine (1);
    engine.setBlockSamples (1024);
    engine.setFormantFactor (2.0f);
    engine.setFormantBase (0.0f);
    setVoiceGains (engine, { 0, 0, 1, 0, 0 });
    engine.prepare (44100.0, 256);

    std::vector<float> input (16384, 0.0f);
    const auto tone = sine (330.0, 44100.0, 8192);
    std::copy (tone.begin(), tone.end(), input.begin() + 512);
    const auto out = run (engine, input, 256);
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << i;
    EXPECT_GT (*std::max_element (out.left.begin(), out.left.end()), 0.05f);
}

// A guitar on one side of a stereo input: every band's other channel has no energy, so its output
// must stay silent, and the loud side must come out the same whichever side it is on.
TEST (SpectralPitchEngine, AChannelWithoutSignalStaysSilentOnEitherSide)
{
    auto input = sine (196.0, 48000.0, 256 * 200, 0.4f);
    const auto fifth = sine (587.0, 48000.0, input.size(), 0.2f);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] += fifth[i];

    const auto render = [&] (bool onLeft)
    {
        SpectralPitchEngine engine (5);
        engine.setSemitones (7.0f);
        setVoiceGains (engine, { 0, 0, 1, 0, 0 });
        engine.prepare (48000.0, 256);
        Stereo out { input, std::vector<float> (input.size(), 0.0f) };
        if (! onLeft)
            std::swap (out.left, out.right);
        for (size_t done = 0; done < input.size(); done += 256)
            engine.process (out.left.data() + done, out.right.data() + done, 256);
        return out;
    };

    const auto left = render (true), right = render (false);
    EXPECT_TRUE (std::all_of (left.right.begin(), left.right.end(), [] (float x)
                              { return x == 0.0f; }));
    EXPECT_TRUE (std::all_of (right.left.begin(), right.left.end(), [] (float x)
                              { return x == 0.0f; }));
    EXPECT_EQ (left.left, right.right);
    EXPECT_GT (*std::max_element (left.left.begin(), left.left.end()), 0.05f);
}

TEST (SpectralPitchEngine, PassesTheSharedAudioChecks)
{
    const struct
    {
        bool split;
        float formantFactor;
    } variants[] = { { false, 1.0f }, { true, 1.5f } };

    for (const auto& v : variants)
    {
        SCOPED_TRACE (v.split ? "split, formants" : "defaults");
        zu::test::runStandardAudioChecks ([&]
                                          {
            auto effect = std::make_shared<EngineEffect> (9);
            effect->engine.setSplitComputation (v.split);
            effect->engine.setFormantFactor (v.formantFactor);
            effect->engine.setTonalityLimit (8000.0f);
            setVoiceGains (effect->engine, { 0.3f, 0.3f, 1, 0.3f, 0.3f });
            effect->engine.dryGain = 0.5f;
            effect->engine.delayDry = true;
            return zu::test::contractOf (effect); });
    }
}
