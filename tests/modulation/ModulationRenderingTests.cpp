// The engine's outputs over two seconds of changing settings, tempo, global values, block lengths
// and input, against a stored rendering, so that work on the engine's speed cannot change what the
// effects receive: every shape, rate rule, sync, smoothing and envelope setting, alone and combined.
//
// Regenerate the data only on purpose, from an engine whose values are the intended ones:
//   modulation_tests --gtest_also_run_disabled_tests --gtest_filter='ModulationRendering.DISABLED_*'
#include "ModulationTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
using zu::modulation::ModulationEngine;
using zu::modulation::ModulationSettings;

constexpr int renderingSeconds = 2;
// Host blocks of changing length, single samples and blocks longer than the engine was prepared for.
constexpr int renderingBlockLengths[] { 64, 64, 1, 17, 64, 128, 480, 3, 64, 33, 1, 256, 512 };

struct RenderedRecord
{
    juce::String id;
    ModulationSettings settings;
    juce::NormalisableRange<float> range;
};

// Every shape in six variants of rate, sync, phase, depth, smoothing and envelope, then envelope
// followers alone in every mode and source, twins that can share a follower, and inactive records.
std::vector<RenderedRecord> renderedRecords()
{
    std::vector<RenderedRecord> records;
    const juce::NormalisableRange<float> linear { 0.0f, 100.0f };
    const juce::NormalisableRange<float> skewed { 20.0f, 20000.0f, 0.0f, 0.3f };

    for (int waveform = 0; waveform < 9; ++waveform)
    {
        for (int variant = 0; variant < 6; ++variant)
        {
            ModulationSettings s;
            s.lfoEnabled = true;
            s.waveform = waveform;
            s.lfoDepth = 1.0f - 0.15f * (float) variant;
            s.rate = std::array { 0.5f, 1.0f, 0.2f, 0.05f, 0.3f, 0.7f }[(size_t) variant];
            s.tempoSync = variant == 2 || variant == 5;
            s.noteValueIndex = variant == 2 ? 9 : 3;
            s.smoothing = std::array { 0.0f, 0.5f, 1.0f, 0.2f, 0.0f, 0.5f }[(size_t) variant];
            s.phase = std::array { 0.0f, 0.25f, 0.7f, 0.5f, 0.1f, 0.9f }[(size_t) variant];
            s.lfoCombineMode = std::array { 0, 1, 3, 2, 4, 0 }[(size_t) variant];
            s.chaosAmount = 0.2f * (float) variant;
            s.perlinOctaves = 0.2f * (float) variant;
            s.perlinOffset = (float) (variant * 7);
            if (variant >= 3)
            {
                s.envEnabled = true;
                s.envAttackMs = std::array { 5.0f, 1.0f, 30.0f }[(size_t) variant - 3];
                s.envReleaseMs = std::array { 50.0f, 300.0f, 20.0f }[(size_t) variant - 3];
                s.envThreshold = std::array { 0.1f, 0.0f, 0.5f }[(size_t) variant - 3];
                s.envSource = variant == 4 ? 1 : 0;
                s.envInvert = variant == 4;
                s.envAmount = std::array { 1.0f, 2.0f, 0.5f }[(size_t) variant - 3];
                s.envCombineMode = std::array { 2, 4, 3 }[(size_t) variant - 3];
            }
            records.push_back ({ "lfo" + juce::String (waveform) + "_" + juce::String (variant), s, variant == 2 ? skewed : linear });
        }
    }

    for (int mode = 0; mode < 5; ++mode)
    {
        for (int source = 0; source < 2; ++source)
        {
            ModulationSettings s;
            s.envEnabled = true;
            s.envCombineMode = mode;
            s.envSource = source;
            s.envAttackMs = 2.0f + 10.0f * (float) mode;
            s.envReleaseMs = 40.0f + 100.0f * (float) source;
            s.envThreshold = 0.05f * (float) mode;
            s.envInvert = mode == 3;
            s.envAmount = 1.0f + (float) mode;
            records.push_back ({ "env" + juce::String (mode) + "_" + juce::String (source), s, linear });
        }
    }

    // Same follower settings, different amounts and modes: the followers may be shared.
    for (int twin = 0; twin < 3; ++twin)
    {
        ModulationSettings s;
        s.envEnabled = true;
        s.envAmount = 0.5f + (float) twin;
        s.envCombineMode = twin;
        s.lfoEnabled = twin == 2;
        s.waveform = 3;
        records.push_back ({ "twin" + juce::String (twin), s, linear });
    }

    ModulationSettings belowThreshold;
    belowThreshold.lfoEnabled = true;
    belowThreshold.lfoDepth = 0.0005f;
    records.push_back ({ "belowThreshold", belowThreshold, linear });
    records.push_back ({ "zeroWidth", zu::test::lfoSettings (2), { 5.0f, 5.0f } });
    return records;
}

// Input: tone bursts with silences between them, so followers attack, release and cross their
// thresholds. Player: a slower swell on a different tone.
float renderingInput (int sample)
{
    const auto t = (double) sample / zu::test::testSampleRate;
    const auto burst = std::fmod (t, 0.3);
    const auto level = burst < 0.12 ? 0.9 * std::exp (-burst * 12.0) : 0.0;
    return (float) (level * std::sin (juce::MathConstants<double>::twoPi * 330.0 * t));
}

float renderingPlayer (int sample)
{
    const auto t = (double) sample / zu::test::testSampleRate;
    return (float) (0.5 * (1.0 - std::cos (juce::MathConstants<double>::twoPi * 1.3 * t)) * std::sin (juce::MathConstants<double>::twoPi * 97.0 * t));
}

// What the running system does between blocks at a given time: global controls, tempo, new
// settings (some restart the oscillator, some only change the rate), a record added late beside
// its twins, one removed, and a second prepare.
void applyRenderingEvents (ModulationEngine& engine, int fromSample, int toSample)
{
    const auto at = [fromSample, toSample] (double seconds)
    {
        const auto s = (int) (seconds * zu::test::testSampleRate);
        return s >= fromSample && s < toSample;
    };

    if (at (0.25))
        engine.setGlobalRate (12.0f);
    if (at (0.4))
        engine.setGlobalSmoothing (120.0f);
    if (at (0.55))
        engine.setTempo (97.0);
    if (at (0.7))
    {
        engine.setGlobalTempoSync (true);
        engine.setGlobalNoteValueIndex (5);
    }
    if (at (0.85))
    {
        auto records = renderedRecords();
        for (size_t i = 0; i < records.size(); i += 5)
        {
            auto s = records[i].settings;
            if (i % 2 == 0)
                s.waveform = (s.waveform + 4) % 9;
            else
                s.rate *= 0.5f;
            s.smoothing = 0.5f - 0.5f * s.smoothing;
            engine.setModulatorSettings (records[i].id, s);
        }
    }
    if (at (1.0))
    {
        engine.setGlobalTempoSync (false);
        engine.setGlobalRate (0.0005f);
    }
    if (at (1.1))
        engine.setGlobalRate (30.0f);
    if (at (1.2))
    {
        auto twin = renderedRecords()[renderedRecords().size() - 3];
        zu::test::addRecord (engine, "lateTwin", twin.settings, twin.range, 1000);
        engine.removeModulator ("env1_0");
    }
    if (at (1.4))
        engine.setGlobalSmoothing (0.0f);
    if (at (1.5))
        engine.prepare (zu::test::testSampleRate, zu::test::testBlockSize);
    if (at (1.6))
    {
        engine.setGlobalSmoothing (300.0f);
        engine.setTempo (174.0);
    }
}

// The normalised modulation of every record (and of the late one) after each block; the offsets that
// effects read by host index must be the same values in parameter units. advance (engine, n) runs
// n samples of the engine, as a host block does.
std::vector<float> renderModulation (const std::function<void (ModulationEngine&, int)>& advance)
{
    ModulationEngine engine;
    zu::test::prepareEngine (engine);
    const auto records = renderedRecords();
    for (size_t i = 0; i < records.size(); ++i)
        zu::test::addRecord (engine, records[i].id, records[i].settings, records[i].range, (int) i);

    std::vector<float> out;
    std::vector<float> input, player;
    float worstOffsetError = 0.0f;
    const int total = renderingSeconds * (int) zu::test::testSampleRate;
    for (int done = 0, block = 0; done < total; ++block)
    {
        const auto n = std::min (renderingBlockLengths[(size_t) block % std::size (renderingBlockLengths)], total - done);
        applyRenderingEvents (engine, done, done + n);

        input.resize ((size_t) n);
        player.resize ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            input[(size_t) i] = renderingInput (done + i);
            player[(size_t) i] = renderingPlayer (done + i);
        }
        if (engine.needsInputAudio())
        {
            engine.pushInputSamples (input.data(), n);
            engine.pushPlayerSamples (player.data(), n);
        }
        advance (engine, n);
        done += n;

        for (size_t i = 0; i < records.size(); ++i)
        {
            const auto normalised = engine.getNormalisedModulation (records[i].id);
            const auto& range = records[i].range;
            worstOffsetError = std::max (worstOffsetError, std::abs (engine.getModulationOffset ((int) i) - normalised * (range.end - range.start)));
            out.push_back (normalised);
        }
        out.push_back (engine.getNormalisedModulation ("lateTwin"));
    }
    EXPECT_LE (worstOffsetError, 1.0e-4f);
    return out;
}

void tickEverySample (ModulationEngine& engine, int numSamples)
{
    zu::test::tickFor (engine, numSamples);
}

std::string renderingPath()
{
    return std::string (VELMORIC2_TEST_DATA_DIR) + "/modulation_rendering.f32";
}

std::vector<float> readStoredRendering()
{
    std::ifstream file (renderingPath(), std::ios::binary | std::ios::ate);
    if (! file)
        return {};
    std::vector<float> data ((size_t) file.tellg() / sizeof (float));
    file.seekg (0);
    file.read (reinterpret_cast<char*> (data.data()), (std::streamsize) (data.size() * sizeof (float)));
    return file ? data : std::vector<float> {};
}

// Float rounding: a few hundred units in the last place of a value of the order of 1, for sums
// formed in another order over a block.
void expectMatchesStoredRendering (const std::vector<float>& rendered)
{
    const auto stored = readStoredRendering();
    ASSERT_EQ (stored.size(), rendered.size()) << renderingPath();

    const size_t perBlock = renderedRecords().size() + 1;
    int mismatches = 0;
    for (size_t i = 0; i < stored.size() && mismatches < 10; ++i)
    {
        if (! (std::abs (rendered[i] - stored[i]) <= 2.0e-5f * std::max (1.0f, std::abs (stored[i]))))
        {
            ++mismatches;
            ADD_FAILURE() << "block " << i / perBlock << ", value " << i % perBlock << ": " << rendered[i] << " against " << stored[i];
        }
    }
}
} // namespace

TEST (ModulationRendering, TickingEverySampleMatchesTheStoredRendering)
{
    expectMatchesStoredRendering (renderModulation (tickEverySample));
}

TEST (ModulationRendering, DISABLED_WriteStoredRendering)
{
    const auto rendered = renderModulation (tickEverySample);
    std::ofstream file (renderingPath(), std::ios::binary | std::ios::trunc);
    file.write (reinterpret_cast<const char*> (rendered.data()), (std::streamsize) (rendered.size() * sizeof (float)));
    ASSERT_TRUE (file.good());
}

// The path the processor takes: one advance per host block.
TEST (ModulationRendering, AdvancingWholeBlocksMatchesTheStoredRendering)
{
    expectMatchesStoredRendering (renderModulation ([] (ModulationEngine& engine, int numSamples)
                                                    { engine.advance (numSamples); }));
}
