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
    // True when processSample gives back its input (a non-finite one as 0) for the rest of the
    // block: switched on, settled, both sides skipped. Leaves the filter as processSample would.
    bool passesThroughSettled() noexcept;
    // first.processMono (a, n), then second.processMono (b, n), with the two runs side by side
    // where both filter: the left and right filters of the reverb's and the delay's tails.
    static void processMonoPair (HpLpFilter& first, float* a, HpLpFilter& second, float* b, int numSamples) noexcept;

    // Clears the states and snaps the smoothed values to where they are heading.
    void reset() noexcept;
    // Clears the states, puts the values back to 20 Hz, 20000 Hz and Q 0.707, and switches off.
    void resetToNeutral() noexcept;

    ModulatedParameter hpFrequency { 20.0f };
    ModulatedParameter lpFrequency { 20000.0f };
    ModulatedParameter resonance { juce::MathConstants<float>::sqrt2 / 2.0f };

    const ParameterBinding& getParameterBinding() const noexcept { return binding; }

private:
    struct Lane;

    // A state-variable TPT stage with the arithmetic of juce::dsp::StateVariableTPTFilter, whose
    // processSample is out of line: inline here, the cascades cost no call per stage and sample.
    class Stage
    {
    public:
        void prepare (double newSampleRate) noexcept;
        void setCutoffFrequency (float newCutoff) noexcept;
        void setResonance (float newResonance) noexcept;
        void reset() noexcept;

        // The coefficients and one channel's state, copied out for a run and back after it, so
        // that the run keeps them in registers instead of memory its output might alias.
        struct Local
        {
            float g, h, R2, s1, s2;

            template <bool highPass>
            float processSample (float x) noexcept
            {
                const auto yHP = h * (x - s1 * (g + R2) - s2);
                const auto yBP = yHP * g + s1;
                s1 = yHP * g + yBP;
                const auto yLP = yBP * g + s2;
                s2 = yBP * g + yLP;
                return highPass ? yHP : yLP;
            }
        };

        Local load (int channel) const noexcept { return { g, h, R2, s1[(size_t) channel], s2[(size_t) channel] }; }
        void store (const Local& local, int channel) noexcept
        {
            s1[(size_t) channel] = local.s1;
            s2[(size_t) channel] = local.s2;
        }

        // A NaN or denormal check is the caller's; `channel` is 0 or 1.
        template <bool highPass>
        float processSample (int channel, float x) noexcept
        {
            auto local = load (channel);
            x = local.template processSample<highPass> (x);
            store (local, channel);
            return x;
        }

    private:
        void update() noexcept;

        float g = 0.0f, h = 0.0f, R2 = 0.0f;
        std::array<float, 2> s1 {}, s2 {};
        double sampleRate = 44100.0;
        float cutoff = 1000.0f, resonance = juce::MathConstants<float>::sqrt2 / 2.0f;
    };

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
    // Advances the smoothing by a block and gives the lanes to run (none, one per channel).
    int prepareBlock (int numSamples, float* const* channels, int numChannels, Lane* lanes, bool& highPass, bool& lowPass) noexcept;
    static void runLanes (Lane* lanes, int numLanes, bool highPass, bool lowPass, int numSamples) noexcept;
    void processBlock (float* const* channels, int numChannels, int numSamples) noexcept;

    ParameterBinding binding { *this };
    Stage highPass1, highPass2, lowPass1, lowPass2;
    SmoothedParameter hpSmoothed, lpSmoothed, resonanceSmoothed;
    double sampleRate = 44100.0;
    // What the stages were last given, so that unchanged settings cost no coefficient update.
    Settings applied { -1.0f, -1.0f, -1.0f };
};
} // namespace zu::dsp
