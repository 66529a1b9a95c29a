#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/EffectContract.h"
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

    // juce::dsp::Oscillator's arithmetic with the shape called directly (no std::function), and a
    // step that only advances, for the right LFO while its output is not used.
    struct Lfo
    {
        SweepShapes::Shape shape = &SweepShapes::sine;
        juce::SmoothedValue<float> frequency { 440.0f };
        juce::dsp::Phase<float> phase;
        float sampleRate = 44100.0f;
        float steadyIncrement = -1.0f;

        void prepare (double rate) noexcept
        {
            sampleRate = (float) rate;
            phase.reset();
            if (sampleRate > 0)
                frequency.reset (sampleRate, 0.05);
        }
        // A steady frequency's increment, the same bits as the per-sample one, made once a block;
        // negative while the frequency glides.
        void beginBlock() noexcept
        {
            steadyIncrement = frequency.isSmoothing() ? -1.0f : juce::MathConstants<float>::twoPi * frequency.getTargetValue() / sampleRate;
        }
        float advance() noexcept
        {
            const auto increment = steadyIncrement >= 0.0f ? steadyIncrement : juce::MathConstants<float>::twoPi * frequency.getNextValue() / sampleRate;
            return phase.advance (increment) - juce::MathConstants<float>::pi;
        }
        float processSample() noexcept { return 0.0f + shape (advance()); }
    };

    ParameterBinding binding { *this };
    Lfo leftLfo, rightLfo;
    juce::SmoothedValue<float> leftGain { 1.0f }, rightGain { 1.0f };
    double sampleRate = 44100.0;
    bool prepared = false;
};
} // namespace zu::dsp
