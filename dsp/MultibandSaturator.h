#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/EffectContract.h"
#include "dsp/ModulatedParameter.h"
#include "dsp/ParameterBinding.h"
#include "dsp/SmoothedParameter.h"
#include "dsp/TransitionFade.h"
#include "dsp/WaveshaperCurve.h"
#include "dsp/tone/SaturatorEngine.h"

#include <array>
#include <atomic>
#include <functional>

namespace zu::dsp
{
// The tone stage's three-band amplifier ("amp" parameters): binds the parameters, smooths the mix
// levels per block and runs the signal path with the enable crossfade and its own transition fade.
class MultibandSaturator : public EffectContract, public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numBands = tone::SaturatorEngine::numBands;

    // The per-band values listeners and the processor write and each block reads.
    struct BandStage
    {
        std::atomic<bool> adaaEnabled { true };
        std::atomic<float> drive { 1.0f };
        std::atomic<float> makeup { 1.0f };
        std::atomic<float> knee { 1.0f };
    };

    MultibandSaturator();
    ~MultibandSaturator() override;

    void prepare (double sampleRate, int maximumBlockSize, int numChannels = 2);
    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;
    void reset() noexcept;

    // Clamped to 0..4; applied at the start of the next block. Any thread.
    void setOversamplingFactor (int exponent) noexcept;
    int getOversamplingFactor() const noexcept;
    // The oversamplers' latency, whether the amplifier is on or off: the bypass and the mono path
    // are delayed to match, so the enable switch never moves the host's figure. Follows a requested
    // exponent at once.
    int getLatencySamples() const noexcept;

    void attach (juce::AudioProcessorValueTreeState* tree);
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void updateCrossovers() noexcept;

    const ParameterBinding& getParameterBinding() const noexcept { return binding; }

    static float driveFor (float saturationDb) noexcept;
    static float makeupFor (float drive) noexcept;

    std::array<BandStage, numBands> bandStages;
    // Splits, then per band: pre-asymmetry, saturation, wet, dry.
    ModulatedParameter lowMidSplit { 333.0f }, midHighSplit { 4000.0f };
    struct BandValues
    {
        ModulatedParameter asymmetry { 0.0f }, saturation { 0.0f }, wet { 1.0f }, dry { 0.0f };
    };
    std::array<BandValues, numBands> bandValues;
    TransitionFade transitionFade;
    ModulatedParameter saturationMix { 1.0f }, waveshaperMix { 0.0f }, knee { 1.0f };
    WaveshaperCurve waveshaperCurve;

private:
    void applyPendingExponent() noexcept;
    void resetSmoothing() noexcept;
    tone::SaturatorEngine::Settings readBlockSettings (int numSamples) noexcept;
    void processSlice (float* left, float* right, int numSamples) noexcept;
    // Feeds the bypass delay with the input; the output pointers (may be null) get it delayed.
    void delayBypass (const float* left, const float* right, float* outLeft, float* outRight, int numSamples) noexcept;
    template <ModulatedParameter MultibandSaturator::*split>
    static void applySplit (MultibandSaturator& amp, float value, ValueSource) noexcept;
    static const std::array<ParameterEntry<MultibandSaturator>, 18> parameterTable;

    ParameterBinding binding { *this };
    tone::SaturatorEngine engine;
    // Low, mid and high wet, saturation mix, waveshaper mix.
    std::array<SmoothedParameter, 5> smoothed;
    std::atomic<int> exponentInEffect { 2 };
    std::atomic<int> pendingExponent { -1 };
    std::atomic<bool> crossoverUpdate { false };
    double sampleRate = 0.0;
    int maximumBlock = 0;
    // Longer than any oversampling latency the engine reports (it holds them below 64).
    static constexpr int bypassDelaySize = 64;
    std::array<std::array<float, bypassDelaySize>, 2> bypassDelay {};
    int bypassDelayPosition = 0;
};
} // namespace zu::dsp
