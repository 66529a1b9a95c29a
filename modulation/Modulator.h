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

    // A plain oscillator LFO (no envelope, no smoothing, no random clock) only advances its phase
    // each tick and computes its output when the output is read: outputs are read only under the
    // engine's lock, and the value is the one the last tick would have written.
    bool isDeferred() const noexcept { return deferrable && ! needsRebuild; }
    void advanceDeferred (const TickContext& context) noexcept
    {
        // The oscillator already heads for the rate in force; only a new rate needs handing on.
        if (rateStamp != context.globalsStamp)
            oscillator.setFrequency (currentRate (context));
        lastShapeInput = oscillator.advance();
        outputPending = true;
    }
    // Brings the outputs up to date with the last tick.
    void materialise() noexcept;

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
    void writeOutputs (float modulation) noexcept;

    LfoOscillator oscillator;
    float lastShapeInput = 0.0f;
    float rate = 0.0f;
    juce::uint32 rateStamp = 0;
    bool needsRebuild = true;
    bool deferrable = false;
    bool outputPending = false;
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
