#include <gtest/gtest.h>

#include "dsp/spectral/SpectralVoiceCore.h"

#include "SpectralTestSignals.h"

#include <cmath>
#include <string>
#include <vector>

using zu::dsp::SpectralVoiceCore;
using zu::test::spectral::sine;

namespace
{
// A small core whose voices sit at the five octaves around a transposition.
struct CoreFixture
{
    explicit CoreFixture (int block = 256, int interval = 64, bool split = false, float semitones = 0.0f)
        : core (1)
    {
        core.configure (2, block, interval, split);
        core.reset();
        for (size_t v = 0; v < SpectralVoiceCore::numVoices; ++v)
            core.transposeRatio[v] = std::pow (2.0f, (semitones + 12.0f * ((float) v - 2.0f)) / 12.0f);
        for (auto& buffer : outputs)
            buffer.setSize (2, 8192);
    }

    // Feeds both channels the same samples; returns what voice `voice` produced on the left.
    std::vector<float> process (const std::vector<float>& input, int voice = 2)
    {
        const float* channels[] = { input.data(), input.data() };
        core.process (channels, (int) input.size(), outputs, (int) input.size());
        const float* out = outputs[(size_t) voice].getReadPointer (0);
        return { out, out + input.size() };
    }

    // Runs a signal through in calls of `call` samples and collects one voice's output.
    std::vector<float> run (const std::vector<float>& input, size_t call, int voice = 2)
    {
        std::vector<float> collected;
        for (size_t done = 0; done < input.size(); done += call)
        {
            const std::vector<float> part (input.begin() + (long) done, input.begin() + (long) std::min (input.size(), done + call));
            const auto out = process (part, voice);
            collected.insert (collected.end(), out.begin(), out.end());
        }
        return collected;
    }

    SpectralVoiceCore core;
    SpectralVoiceCore::VoiceBuffers outputs;
};
} // namespace

TEST (SpectralVoiceCore, StepCountsFollowTheActiveVoicesAndFormants)
{
    const struct
    {
        int activeVoices;
        float formantFactor;
        uint64_t spectrumSteps, blockSteps;
    } cases[] = {
        { 5, 2.0f, 2 + 4 + 5 + 15 + 10 + 40 + 1, 3 + 77 + 1 + 2 },
        { 5, 1.0f, 2 + 4 + 5 + 10 + 40 + 1, 3 + 62 + 1 + 2 },
        { 2, 1.0f, 2 + 4 + 2 + 4 + 16 + 1, 3 + 29 + 1 + 2 },
    };

    for (const auto& c : cases)
    {
        CoreFixture f;
        for (size_t v = 0; v < SpectralVoiceCore::numVoices; ++v)
            f.core.voiceActive[v] = (int) v < c.activeVoices;
        f.core.formantFactor = c.formantFactor;
        f.core.inverseFormantFactor = 1.0f / c.formantFactor;

        // The first block after a reset sees an input interval of 1 and analyses the previous frame again.
        f.process (sine (500.0, 44100.0, 64));
        EXPECT_EQ (f.core.getSpectrumSteps(), c.spectrumSteps);
        EXPECT_EQ (f.core.getBlockSteps(), c.blockSteps + 3);
        EXPECT_EQ (f.core.getStepsDone(), f.core.getBlockSteps()) << "every step runs at the block's first sample";

        f.process (sine (500.0, 44100.0, 64));
        EXPECT_EQ (f.core.getBlockSteps(), c.blockSteps);
    }
}

TEST (SpectralVoiceCore, SplitComputationSpreadsTheStepsOverTheInterval)
{
    const struct
    {
        uint64_t samplesSinceBlock;
        size_t interval;
        uint64_t blockSteps, target;
    } cases[] = { { 0, 1000, 100, 0 }, { 9, 1000, 100, 1 }, { 498, 1000, 100, 50 }, { 999, 1000, 100, 100 }, { 63, 64, 83, 83 } };
    for (const auto& c : cases)
        EXPECT_EQ (SpectralVoiceCore::splitStepTarget (c.samplesSinceBlock, c.interval, c.blockSteps), c.target) << c.samplesSinceBlock;

    // No sample runs more than its share (rounded up) and the last one completes the block.
    for (size_t interval : { 16u, 1323u, 1440u })
    {
        uint64_t previous = 0;
        for (uint64_t s = 0; s < interval; ++s)
        {
            const auto target = SpectralVoiceCore::splitStepTarget (s, interval, 83);
            ASSERT_LE (target - previous, 83 / interval + 1) << interval << " " << s;
            previous = target;
        }
        EXPECT_EQ (previous, 83u);
    }

    CoreFixture f (256, 64, true);
    f.process (sine (500.0, 44100.0, 1));
    EXPECT_LT (f.core.getStepsDone(), f.core.getBlockSteps());
    f.process (sine (500.0, 44100.0, 63));
    EXPECT_EQ (f.core.getStepsDone(), f.core.getBlockSteps());
}

// Split mode reads the output from a stash while the next frame is built, one interval later.
TEST (SpectralVoiceCore, SplitOutputIsTheUnsplitOutputOneIntervalLater)
{
    const int block = 512, interval = 128;
    const auto input = sine (700.0, 44100.0, 8192);
    CoreFixture whole (block, interval, false, 5.0f), split (block, interval, true, 5.0f);
    const auto a = whole.run (input, 100);
    const auto b = split.run (input, 100);

    for (size_t t = 2 * block; t + interval < input.size(); ++t)
        ASSERT_NEAR (b[t + interval], a[t], 1.0e-5f) << t;
}

TEST (SpectralVoiceCore, LongSilenceIsBypassedAndTheInputPassedThrough)
{
    CoreFixture f;
    const std::vector<float> silence (64, 1.0e-10f);

    for (int i = 0; i < 8; ++i) // 512 samples: twice the block length
        f.process (silence);
    EXPECT_FALSE (f.core.isBypassingSilence());

    const auto out = f.process (silence, 4);
    EXPECT_TRUE (f.core.isBypassingSilence());
    EXPECT_EQ (out, silence);

    // A sum of squares of exactly 1e-15 already counts as signal (no single float squares to it,
    // so two samples share it).
    float a = 2.0e-8f, b = 0.0f;
    for (int tries = 0; tries < 10000 && a * a + b * b != 1.0e-15f; ++tries)
    {
        a = std::nextafter (a, 1.0f);
        b = std::sqrt (1.0e-15f - a * a);
        for (int nudge = 0; nudge < 4 && a * a + b * b != 1.0e-15f; ++nudge)
            b = std::nextafter (b, a * a + b * b < 1.0e-15f ? 1.0f : 0.0f);
    }
    ASSERT_EQ (a * a + b * b, 1.0e-15f);
    std::vector<float> edge (64, 0.0f), zeros (64, 0.0f);
    edge[0] = a;
    edge[1] = b;
    const float* channels[] = { edge.data(), zeros.data() };
    f.core.process (channels, 64, f.outputs, 64);
    EXPECT_FALSE (f.core.isBypassingSilence());
}

TEST (SpectralVoiceCore, WithoutPartialsEveryVoiceMapsBandsToThemselves)
{
    CoreFixture f;
    f.process (std::vector<float> (64, 0.0f));
    for (int v = 0; v < SpectralVoiceCore::numVoices; ++v)
    {
        const auto& map = f.core.getOutputMap (v);
        for (size_t b = 0; b < map.size(); ++b)
        {
            ASSERT_EQ (map[b].inputBin, (float) b) << v;
            ASSERT_EQ (map[b].freqGrad, 1.0f) << v;
        }
    }
}

// A partial halfway between bands 10 and 11 (input bin 10.5) lands at bin 21.5 one octave up and at
// bin 5 one octave down: near it each output band reads the input that far below or above.
TEST (SpectralVoiceCore, PeaksMapToTheirTransposedBins)
{
    const int block = 256;
    CoreFixture f (block, 64, false, 12.0f);
    const auto n = (double) f.core.getAnalysis().getFftSize();
    f.run (sine (11.0 / n * 44100.0, 44100.0, 2048), 64);

    const struct
    {
        int voice;
        float outputBin, inputBin;
    } cases[] = { { 2, 21.5f, 10.5f }, { 1, 10.5f, 10.5f }, { 0, 5.0f, 10.5f } };
    for (const auto& c : cases)
    {
        const auto& map = f.core.getOutputMap (c.voice);
        for (int b : { (int) std::floor (c.outputBin), (int) std::ceil (c.outputBin) })
            EXPECT_NEAR (map[(size_t) b].inputBin, (float) b + c.inputBin - c.outputBin, 0.05f) << c.voice << " band " << b;
    }
}

// Runs of bands above the smoothed energy, laid where the eight-band comparisons and the 64-band
// masks meet: every run must come out once, whole, with its energy-weighted centre.
TEST (SpectralVoiceCore, RunsAboveTheSmoothedEnergyAreFoundAcrossEveryBoundary)
{
    struct Run
    {
        size_t first, end;
    };
    const struct
    {
        const char* name;
        size_t bands;
        std::vector<Run> runs;
    } cases[] = {
        { "none", 200, {} },
        { "every band", 200, { { 0, 200 } } },
        { "every band of whole masks", 128, { { 0, 128 } } },
        { "first and last band", 200, { { 0, 1 }, { 199, 200 } } },
        { "one whole mask between quiet bands", 200, { { 63, 129 } } },
        { "exactly the second mask", 192, { { 64, 128 } } },
        { "across two mask edges", 300, { { 60, 70 }, { 120, 260 } } },
        { "ending on a mask edge", 200, { { 5, 64 }, { 65, 66 } } },
        { "short spectrum", 13, { { 2, 5 }, { 7, 13 } } },
        { "alternating", 150, {} },
    };
    for (const auto& c : cases)
    {
        std::vector<float> energy (c.bands), smoothed (c.bands, 1.0f);
        for (size_t b = 0; b < c.bands; ++b)
            energy[b] = 0.5f + 0.001f * (float) (b % 7);
        auto runs = c.runs;
        if (std::string (c.name) == "alternating")
            for (size_t b = 0; b < c.bands; b += 2)
                runs.push_back ({ b, b + 1 });
        for (const auto& run : runs)
            for (size_t b = run.first; b < run.end; ++b)
                energy[b] = 2.0f + (float) ((b * 37) % 11);

        std::vector<zu::dsp::SpectralVoiceCore::Peak> peaks (c.bands / 2 + 2);
        const auto count = zu::dsp::SpectralVoiceCore::findRuns (energy.data(), smoothed.data(), c.bands, peaks.data());
        ASSERT_EQ (count, runs.size()) << c.name;
        for (size_t i = 0; i < runs.size(); ++i)
        {
            double weighted = 0.0, sum = 0.0;
            for (size_t b = runs[i].first; b < runs[i].end; ++b)
            {
                weighted += (double) b * energy[b];
                sum += energy[b];
            }
            EXPECT_NEAR (peaks[i].inputBin, weighted / sum, 1.0e-4 * (weighted / sum + 1.0)) << c.name << ", run " << i;
        }
    }
}

TEST (SpectralVoiceCore, AnInactiveVoiceIsSkippedAndKeepsItsState)
{
    CoreFixture f;
    const auto input = sine (900.0, 44100.0, 1024);
    f.run (input, 64, 3);
    const auto frozen = f.core.getVoiceBands (3);

    f.core.voiceActive[3] = false;
    const auto silent = f.run (input, 64, 3);
    EXPECT_EQ (silent, std::vector<float> (input.size(), 0.0f));
    const auto& bands = f.core.getVoiceBands (3);
    for (size_t b = 0; b < bands.size(); ++b)
        ASSERT_EQ (bands[b].output, frozen[b].output) << b;

    f.core.voiceActive[3] = true;
    const auto resumed = f.run (input, 64, 3);
    EXPECT_GT (*std::max_element (resumed.begin(), resumed.end()), 0.1f);
}
