#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/EffectContract.h"
#include "dsp/LfoPhase.h"
#include "dsp/ModulatedParameter.h"
#include "dsp/ParameterBinding.h"
#include "dsp/SweepShapes.h"

#include <array>
#include <atomic>

namespace zu::dsp
{
// Stereo tremolo: each side's gain follows its LFO (sine, triangle or square) between 1 and
// 1 - depth, with separate or linked rates. Tempo sync is its panel's business: it writes the rates.
class Tremolo : public EffectContract, public juce::AudioProcessorValueTreeState::Listener
{
public:
    Tremolo();
    ~Tremolo() override;

    void attach (juce::AudioProcessorValueTreeState* tree);
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void prepare (double sampleRate, int maximumBlockSize);
    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

    // Applies the waveform and, once prepared, restarts both LFOs at phase 0.
    void updateWaveform() noexcept;

    ModulatedParameter leftRate { 5.0f }, rightRate { 5.0f };
    ModulatedParameter depth { 0.5f };
    std::atomic<int> waveform { 0 };
    std::atomic<bool> rateLinked { true };
    std::atomic<bool> waveformChanged { false };

    const ParameterBinding& getParameterBinding() const noexcept { return binding; }

private:
    static const std::array<ParameterEntry<Tremolo>, 6> parameterTable;

    void applyRates() noexcept;
    void restartLfos() noexcept;
    static float gainFor (float lfoOutput, float depthAmount) noexcept;

    // The shape called directly (no std::function), and a step that only advances, for the right
    // LFO while its output is not used.
    struct Lfo
    {
        SweepShapes::Shape shape = &SweepShapes::sine;
        LfoPhase phase;

        float advance() noexcept { return phase.advance(); }
        float processSample() noexcept { return 0.0f + shape (advance()); }
    };

    ParameterBinding binding { *this };
    Lfo leftLfo, rightLfo;
    juce::SmoothedValue<float> leftGain { 1.0f }, rightGain { 1.0f };
    double sampleRate = 44100.0;
    bool prepared = false;
};
} // namespace zu::dsp
