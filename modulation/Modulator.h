#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "modulation/LfoOscillator.h"
#include "modulation/ModulationRate.h"
#include "modulation/ModulationSettings.h"

namespace zu::modulation
{
// What one tick hands every modulator: the global values, the sample rate and the current
// Input and Player samples.
struct TickContext
{
    GlobalModulationValues globals;
    // Changes whenever the global values do, so that records recompute their rate only then.
    juce::uint32 globalsStamp = 1;
    double sampleRate = 44100.0;
    float inputSample = 0.0f;
    float playerSample = 0.0f;
};

// The modulation record of one parameter: its settings, a copy of the parameter's range, the
// state of its sources (LFO waveforms and envelope follower) and its outputs. The engine touches
// it only under its lock. What a plain LFO touches every tick comes first, in one cache line.
class alignas (64) Modulator
{
public:
    explicit Modulator (const juce::NormalisableRange<float>& parameterRange);

    // Oscillator restarted at the sample rate; the next LFO tick rebuilds it.
    void prepare (double sampleRate) noexcept;

    // Takes the pending settings into force and recomputes what depends on them.
    void applyPendingSettings (double sampleRate) noexcept;

    // Active by the settings in force and with a range wide enough to carry an offset.
    bool producesOutput() const noexcept { return (lfoActive || envelopeActive) && std::abs (width) >= 0.0001f; }
    bool isActive() const noexcept { return lfoActive || envelopeActive; }
    bool usesEnvelope() const noexcept { return envelopeActive; }
    const ModulationSettings& getSettings() const noexcept { return settings; }

    // One sample: computes both terms, combines them and writes the outputs.
    void tick (const TickContext& context) noexcept;

    // The block path the engine runs: the same values as numSamples ticks (at most
    // maximumBlockSamples), doing per sample only what a later value depends on. lfoBlock returns
    // the LFO term (depth applied, before smoothing) of the block's last sample and, when lfoTerms
    // is not null, writes that of every sample there.
    static constexpr int maximumBlockSamples = 64;
    float lfoBlock (const TickContext& context, int numSamples, float* lfoTerms) noexcept;
    // The one-pole coefficient of the LFO smoothing in force, or -1 when the LFO is not smoothed.
    float smoothingFor (const TickContext& context) noexcept;
    float getSmoothedValue() const noexcept { return smoothedValue; }
    // Takes the block's last LFO term (after smoothing) and envelope state into force and writes
    // the outputs as the block's last tick would have.
    void finishBlock (float smoothedLfo, float followedEnvelope) noexcept;
    bool lfoIsActive() const noexcept { return lfoActive; }

    // What decides an envelope follower's course; records with equal keys follow identically.
    struct FollowerKey
    {
        int source;
        float attack, release, threshold, state;
        bool operator== (const FollowerKey&) const = default;
    };
    FollowerKey followerKey() const noexcept;
    // The follower's state after following the samples from the key's state.
    static float follow (const FollowerKey& key, const float* samples, int numSamples) noexcept;

    void clearOutputs() noexcept;
    void reset() noexcept;

    float getOffset() const noexcept { return offset.load (std::memory_order_relaxed); }
    float getNormalisedModulation() const noexcept { return normalisedModulation.load (std::memory_order_relaxed); }
    const juce::NormalisableRange<float>& getRange() const noexcept { return range; }

    // The sources one by one, public so that each waveform can be checked on its own.
    float lfoValue (float rateHz, double sampleRate) noexcept;
    float envelopeValue (float inputSample, float playerSample) noexcept;
    void rebuildOscillator (float rateHz, double sampleRate) noexcept;

private:
    float currentRate (const TickContext& context) noexcept
    {
        if (rateStamp != context.globalsStamp)
            updateRate (context);
        return rate;
    }
    void updateRate (const TickContext& context) noexcept;
    float smoothLfo (float value, const TickContext& context) noexcept;
    float depthAmplitude() const noexcept;
    float combineLfo (float value) const noexcept;
    float sampleAndHold() noexcept;
    float smoothRandom (float rateHz, float sampleRate) noexcept;
    float chaos (float rateHz, float sampleRate) noexcept;
    float noise (float rateHz, float sampleRate) noexcept;
    float combine (float lfoTerm, float envelopeValue) const noexcept;
    void writeOutputs (float modulation) noexcept;
    float oscillatorBlock (int numSamples, float* lfoTerms) noexcept;
    float sampleAndHoldBlock (int numSamples, float* lfoTerms) noexcept;
    float smoothRandomBlock (float rateHz, float sampleRate, int numSamples, float* lfoTerms) noexcept;
    float chaosBlock (float rateHz, float sampleRate, int numSamples, float* lfoTerms) noexcept;
    float noiseBlock (float rateHz, float sampleRate, int numSamples, float* lfoTerms) noexcept;

    LfoOscillator oscillator;
    float rate = 0.0f;
    juce::uint32 rateStamp = 0;
    bool needsRebuild = true;
    bool lfoActive = false;
    bool envelopeActive = false;

    float amplitude = 0.0f;
    float start = 0.0f;
    float width = 1.0f;
    std::atomic<float> offset { 0.0f };
    std::atomic<float> normalisedModulation { 0.0f };
    ModulationSettings settings;

    float heldValue = 0.0f;
    float lastOscillatorValue = -1.0f;
    float randomTarget = 0.0f;
    float randomValue = 0.0f;
    float chaosValue = 0.5f;
    // Double precision keeps the noise moving: a float position stops advancing after minutes.
    double perlinPosition = 0.0;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float envelope = 0.0f;
    float smoothedValue = 0.0f;
    float smoothingSamples = -1.0f;
    float smoothingCoefficient = 0.0f;

    juce::NormalisableRange<float> range;

public:
    // Bookkeeping of the engine, under its lock.
    ModulationSettings pendingSettings;
    bool settingsChanged = false;
    // Position in the engine's list of records that produce output, -1 when not listed.
    int activeIndex = -1;
    juce::Random random;
};
} // namespace zu::modulation
