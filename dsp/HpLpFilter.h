#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/EffectContract.h"
#include "dsp/ModulatedParameter.h"
#include "dsp/ParameterBinding.h"
#include "dsp/SmoothedParameter.h"

#include <array>
#include <atomic>

namespace zu::dsp
{
// A 24 dB/octave high-pass followed by a 24 dB/octave low-pass (two cascaded state-variable TPT
// stages each) with smoothed, modulatable cutoffs and one shared Q. A side at its neutral end is
// skipped. Also used unattached inside the reverb and the delay, whose owners set the values.
class HpLpFilter : public EffectContract, public juce::AudioProcessorValueTreeState::Listener
{
public:
    // A high-pass at or below this cutoff, or a low-pass at or above the other, is not run.
    static constexpr float highPassSkipBelow = 20.5f;
    static constexpr float lowPassSkipAbove = 19500.0f;

    HpLpFilter();
    ~HpLpFilter() override;

    void attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix);
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void prepare (double newSampleRate, int maximumBlockSize, int numChannels);
    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;
    // One sample with per-sample smoothing, for feedback paths.
    float processSample (float x) noexcept;

    // Clears the states and snaps the smoothed values to where they are heading.
    void reset() noexcept;
    // Clears the states, puts the values back to 20 Hz, 20000 Hz and Q 0.707, and switches off.
    void resetToNeutral() noexcept;

    ModulatedParameter hpFrequency { 20.0f };
    ModulatedParameter lpFrequency { 20000.0f };
    ModulatedParameter resonance { juce::MathConstants<float>::sqrt2 / 2.0f };

    const ParameterBinding& getParameterBinding() const noexcept { return binding; }

private:
    using Stage = juce::dsp::StateVariableTPTFilter<float>;

    struct Settings
    {
        float highPass, lowPass, q;
    };

    void setTargets() noexcept;
    static const std::array<ParameterEntry<HpLpFilter>, 4> parameterTable;
    Settings skipSmoothers (int numSamples) noexcept;
    Settings nextSmoothedValues() noexcept;
    void applySettings (const Settings& settings) noexcept;
    float limitedCutoff (float cutoff) const noexcept;
    void clearStates() noexcept;
    template <int numChannels>
    void processBlock (float* const* channels, int numSamples) noexcept;

    ParameterBinding binding { *this };
    Stage highPass1, highPass2, lowPass1, lowPass2;
    SmoothedParameter hpSmoothed, lpSmoothed, resonanceSmoothed;
    double sampleRate = 44100.0;
    // What the stages were last given, so that unchanged settings cost no coefficient update.
    Settings applied { -1.0f, -1.0f, -1.0f };
};
} // namespace zu::dsp
