#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/EffectContract.h"
#include "dsp/ParameterBinding.h"
#include "dsp/SmoothedModulatedParameter.h"
#include "dsp/SweptEffect.h"

#include <array>
#include <atomic>

namespace zu::dsp
{
// Stereo phaser: per side a chain of 2 to 12 first-order all-pass stages whose common corner
// sweeps between a minimum and a maximum frequency, with feedback around the chain and a dry/wet
// mix; the barberpole modes crossfade two chains per side on rising or falling ramps.
class Phaser : public SweptEffect,
               public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int maximumStages = 12;

    Phaser();
    ~Phaser() override;

    void attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix);
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void prepare (double newSampleRate, int maximumBlockSize);
    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

    // Host tempo and synced rates are stored as they come (see SweepControls).

    // The corner frequency a sweep position gives, kept between 20 Hz and 0.49 x the sample rate.
    static float cornerFrequency (float position, float minimum, float maximum, double sampleRate) noexcept;

    const ParameterBinding& getParameterBinding() const noexcept { return binding; }

    SmoothedModulatedParameter minFrequency { 195.0f }, maxFrequency { 2000.0f }, feedback { 0.0f }, mix { 0.5f };
    std::atomic<int> stageCount { 6 };

private:
    // The chains of first-order TPT all-pass stages, one per side and tap, held lane by lane: lane
    // 0 and 1 are the left and right chains of tap 0, lanes 2 and 3 those of tap 1, so that one
    // vector step runs a stage of every chain. Every stage of a chain has the same corner, so the
    // coefficient is computed once per chain and sample, not once per stage.
    struct alignas (16) Chains
    {
        void reset() noexcept;

        std::array<std::array<float, 4>, maximumStages> states {};
        std::array<float, 4> feedbackStates {};
    };

    static const std::array<ParameterEntry<Phaser>, 14> parameterTable;

    static float highestCornerAt (double rate) noexcept;
    static float limitedCorner (float position, float minimum, float maximum, float highest) noexcept;
    float coefficientFor (float position, const SweepValues& values) const noexcept;
    void chunkWet (const SweepChunk& chunk, const float* left, const float* right, float* wetLeft, float* wetRight, int sweepMode, int numStages) noexcept;

    // Runs the chains of the given lanes side by side, stage by stage, so that their independent
    // steps overlap.
    template <size_t numChains>
    static std::array<float, numChains> runChains (Chains& bank,
                                                   const std::array<size_t, numChains>& lanes,
                                                   const std::array<float, numChains>& inputs,
                                                   const std::array<float, numChains>& coefficients,
                                                   float feedbackAmount,
                                                   int numStages) noexcept;
    // The same for lanes 0 .. numLanes - 1 (2 or 4) in one vector per stage.
    template <size_t numLanes>
    static std::array<float, 4> runLanes (Chains& bank,
                                          const std::array<float, 4>& inputs,
                                          const std::array<float, 4>& coefficients,
                                          float feedbackAmount,
                                          int numStages) noexcept;

    ParameterBinding binding { *this };
    Chains chains;
    float highestCorner = highestCornerAt (44100.0);
};
} // namespace zu::dsp
