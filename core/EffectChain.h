#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <concepts>
#include <tuple>
#include <utility>

#include "dsp/CabSimulator2.h"
#include "dsp/Compressor.h"
#include "dsp/EffectContract.h"
#include "dsp/Flanger.h"
#include "dsp/GraphicEQ.h"
#include "dsp/HpLpFilter.h"
#include "dsp/Limiter.h"
#include "dsp/ModulatedParameter.h"
#include "dsp/MultibandSaturator.h"
#include "dsp/NoiseGate.h"
#include "dsp/ParametricEQ.h"
#include "dsp/Phaser.h"
#include "dsp/PitchShifter.h"
#include "dsp/Reverb.h"
#include "dsp/StereoDelay.h"
#include "dsp/TransitionFade.h"
#include "dsp/Tremolo.h"
#include "dsp/Wah.h"
#include "dsp/loopers/AdvancedLooper.h"
#include "dsp/loopers/Looper.h"
#include "dsp/loopers/TestAudioGenerator.h"
#include "dsp/loopers/TestAudioPlayer.h"
#include "modulation/EngineProvider.h"

namespace zu::dsp
{
// What the chain asks of an effect it runs: the published contract (crossfade and meters), stereo
// and mono processing in place that cannot throw, and the binding that holds its parameter IDs.
template <typename Effect>
concept ChainEffect = std::derived_from<Effect, EffectContract> && requires (Effect& effect, float* samples, int numSamples)
{
    {
        effect.processStereo (samples, samples, numSamples)
    }
    noexcept;
    {
        effect.processMono (samples, numSamples)
    }
    noexcept;
    {
        std::as_const (effect).getParameterBinding()
        } -> std::same_as<const ParameterBinding&>;
};

// Owns every effect and source of the processing path and runs them in their fixed stage order.
class EffectChain
{
public:
    EffectChain();

    void prepare (double sampleRate, int maximumBlockSize);
    // An error names every ID an effect binds that the tree does not hold.
    juce::Result bindParameters (juce::AudioProcessorValueTreeState* tree);
    void setTempo (double bpm) noexcept;
    void setActiveSlot (int slot) noexcept;

    void injectTapBuffer (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void processSources (juce::AudioBuffer<float>& buffer, juce::AudioProcessorValueTreeState* tree, int numChannels, int numSamples) noexcept;
    void processPreStage (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void processToneStage (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void processPostStage (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void processFinalStage (juce::AudioBuffer<float>& buffer, juce::AudioProcessorValueTreeState* tree, int numChannels, int numSamples) noexcept;

    void resetFilters() noexcept;
    // Message thread, called by the processor's runWithChainTransition on the editor's behalf.
    bool startTransition (std::function<void()> action);
    static bool scrubNonFinite (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

private:
    // Defined before forEachEffect, whose body needs its deduced return type.
    auto effects() noexcept
    {
        return std::tuple { &noiseGate, &compressor, &pitchShifter, &flanger, &phaser, &wah, &graphicEq1, &parametricEq1, &filter1, &amplifier, &filter2, &parametricEq2, &graphicEq2, &cabinet, &compressor2, &flanger2, &phaser2, &wah2, &tremolo, &reverb, &delay, &looper, &advancedLooper, &limiter, &testPlayer };
    }

public:
    // Calls visit (effect) for every effect the chain runs, in stage order.
    template <typename Visitor>
    void forEachEffect (Visitor&& visit)
    {
        std::apply ([&] (auto*... effect)
                    { (visit (*effect), ...); },
                    effects());
    }

    NoiseGate noiseGate;
    Compressor compressor;
    PitchShifter pitchShifter;
    Flanger flanger;
    Phaser phaser;
    Wah wah;
    ParametricEQ parametricEq1;
    HpLpFilter filter1;
    MultibandSaturator amplifier;
    HpLpFilter filter2;
    ParametricEQ parametricEq2;
    GraphicEQ graphicEq2;
    GraphicEQ graphicEq1;
    CabSimulator2 cabinet;
    Compressor compressor2;
    Flanger flanger2;
    Phaser phaser2;
    Wah wah2;
    Tremolo tremolo;
    Reverb reverb;
    StereoDelay delay;
    Looper looper;
    AdvancedLooper advancedLooper;
    Limiter limiter;
    TestAudioPlayer testPlayer;
    TestAudioGenerator testGenerator;

    std::vector<float> playerFeedBuffer;
    juce::AudioBuffer<float> tapBuffer;
    bool tapPending = false;
    int tapLength = 0;

    ModulatedParameter testPlayerGain { 0.0f };
    ModulatedParameter testGenGain { 0.0f };
    ModulatedParameter testGenFrequency { 440.0f };

    TransitionFade toneEntryFade;
    TransitionFade toneExitFade;

    modulation::EngineReference engine { nullptr };
    juce::AudioProcessorValueTreeState* parameters = nullptr;

private:
    template <ChainEffect Effect>
    static void dispatch (Effect& effect, juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    void processLooperStep (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void captureTap (int numChannels, int numSamples) noexcept;
    void processEqSlot (const std::atomic<float>* mode, GraphicEQ& graphic, ParametricEQ& parametric, juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    struct RawValues
    {
        std::atomic<float>* eq1Mode = nullptr;
        std::atomic<float>* eq2Mode = nullptr;
        std::atomic<float>* looperLimiterSwapped = nullptr;
        std::atomic<float>* testPlayerEnabled = nullptr;
        std::atomic<float>* testPlayerGain = nullptr;
        std::atomic<float>* testGenEnabled = nullptr;
        std::atomic<float>* testGenType = nullptr;
        std::atomic<float>* testGenGain = nullptr;
        std::atomic<float>* testGenFrequency = nullptr;
    } raw;
};
} // namespace zu::dsp
