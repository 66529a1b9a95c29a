#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/CabSimulator2.h"
#include "dsp/Compressor.h"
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
// Owns every effect and source of the processing path and runs them in their fixed stage order.
class EffectChain
{
public:
    EffectChain();

    void prepare (double sampleRate, int maximumBlockSize);
    void bindParameters (juce::AudioProcessorValueTreeState* tree);
    void setTempo (double bpm) noexcept;
    void setActiveSlot (int slot) noexcept;

    void injectTapBuffer (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void processSources (juce::AudioBuffer<float>& buffer, juce::AudioProcessorValueTreeState* tree,
                         int numChannels, int numSamples) noexcept;
    void processPreStage (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void processToneStage (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void processPostStage (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void processFinalStage (juce::AudioBuffer<float>& buffer, juce::AudioProcessorValueTreeState* tree,
                            int numChannels, int numSamples) noexcept;

    void resetFilters() noexcept;
    bool startTransition (std::function<void()> action);
    static bool scrubNonFinite (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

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
    template <typename Effect>
    static void dispatch (Effect& effect, juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    void processLooperStep (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void captureTap (int numChannels, int numSamples) noexcept;
    void processEqSlot (const char* modeID, GraphicEQ& graphic, ParametricEQ& parametric,
                        juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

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
