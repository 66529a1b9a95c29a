#pragma once

#include "modulation/ModulationEngine.h"

#include <vector>

namespace zu::test
{
constexpr double testSampleRate = 48000.0;
constexpr int testBlockSize = 64;

inline modulation::ModulationSettings lfoSettings (int waveform = 0, float depth = 1.0f)
{
    modulation::ModulationSettings s;
    s.lfoEnabled = true;
    s.lfoDepth = depth;
    s.waveform = waveform;
    return s;
}

inline modulation::ModulationSettings envelopeSettings (float amount = 1.0f)
{
    modulation::ModulationSettings s;
    s.envEnabled = true;
    s.envAmount = amount;
    s.envAttackMs = 1.0f;
    s.envReleaseMs = 10.0f;
    return s;
}

// A record on the range given, with settings that the next tick puts in force.
inline void addRecord (modulation::ModulationEngine& engine, const juce::String& id, const modulation::ModulationSettings& settings, juce::NormalisableRange<float> range = { 0.0f, 1.0f }, int index = -1)
{
    engine.addModulator (id, range, index);
    engine.setModulatorSettings (id, settings);
}

// Prepared at 48 kHz with a fixed seed, so that random sources repeat.
inline void prepareEngine (modulation::ModulationEngine& engine)
{
    engine.setRandomSeed (42);
    engine.prepare (testSampleRate, testBlockSize);
}

// Pushes one constant block to both rings and ticks once per sample.
inline void runBlock (modulation::ModulationEngine& engine, float input, float player, int numSamples = testBlockSize)
{
    std::vector<float> in ((size_t) numSamples, input), pl ((size_t) numSamples, player);
    engine.pushInputSamples (in.data(), numSamples);
    engine.pushPlayerSamples (pl.data(), numSamples);
    for (int i = 0; i < numSamples; ++i)
        engine.tick();
}

inline void tickFor (modulation::ModulationEngine& engine, int numTicks)
{
    for (int i = 0; i < numTicks; ++i)
        engine.tick();
}
} // namespace zu::test
