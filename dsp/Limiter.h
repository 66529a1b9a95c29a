#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/EffectContract.h"
#include "dsp/ModulatedParameter.h"
#include "dsp/ParameterBinding.h"

#include <array>
#include <atomic>
#include <vector>

namespace zu::dsp
{
// Look-ahead peak limiter of the final stage: the audio is delayed by 1.5 ms while the gain follows
// the undelayed peak, so a transient leaves already reduced. The delay is not reported as latency.
class Limiter : public EffectContract, public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr double lookAheadMs = 1.5;

    Limiter();
    ~Limiter() override;

    void prepare (double newSampleRate, int maxBlockSize);
    void processMono (float* samples, int numSamples) noexcept;
    void processStereo (float* left, float* right, int numSamples) noexcept;

    void attach (juce::AudioProcessorValueTreeState* tree);
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Audio thread and prepare: the attack and release coefficients from the modulated times.
    void updateCoefficients() noexcept;

    int getLookAheadSamples() const noexcept { return lookAheadSamples; }
    float getGain() const noexcept { return gain; }
    float getEnvelope() const noexcept { return envelope; }
    float getAttackCoefficient() const noexcept { return attackCoeff; }
    float getReleaseCoefficient() const noexcept { return releaseCoeff; }

    std::atomic<float> thresholdGain { 0.316f };
    ModulatedParameter threshold { -10.0f };
    ModulatedParameter attack { 0.5f };
    ModulatedParameter release { 100.0f };
    ModulatedParameter makeup { 0.0f };

    const ParameterBinding& getParameterBinding() const noexcept { return binding; }

private:
    struct BlockGains
    {
        float threshold, makeup;
    };

    static const std::array<ParameterEntry<Limiter>, 5> parameterTable;

    BlockGains beginProcessing() noexcept;
    void limitMono (float* samples, int numSamples) noexcept;
    void limitStereo (float* left, float* right, int numSamples) noexcept;
    float nextGain (float level, float threshold) noexcept;

    void setLookAhead (int samples);
    // The sample lookAheadSamples back on the channel's line, replaced by x.
    float exchangeDelayed (int channel, float x) noexcept
    {
        auto& slot = lookAheadLines[(size_t) channel][(size_t) lookAheadPosition];
        const auto delayed = slot;
        slot = x;
        return delayed;
    }
    void advanceLookAhead() noexcept { lookAheadPosition = lookAheadPosition + 1 == lookAheadLength ? 0 : lookAheadPosition + 1; }

    ParameterBinding binding { *this };
    // One ring per channel, as long as the look-ahead: a sample read just before it is overwritten.
    std::array<std::vector<float>, 2> lookAheadLines;
    int lookAheadLength = 1, lookAheadPosition = 0;
    int lookAheadSamples = 0;
    // The times the coefficients were last made for, so that a steady setting costs no exp.
    float coefficientAttackMs = -1.0f, coefficientReleaseMs = -1.0f;
    double coefficientRate = 0.0;
    float envelope = 0.0f;
    float gain = 1.0f;
    float attackCoeff = 0.0f, releaseCoeff = 0.0f;
    double sampleRate = 44100.0;
};
} // namespace zu::dsp
