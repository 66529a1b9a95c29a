#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/EffectChain.h"
#include "core/RandomizableStates.h"
#include "core/SlotManager.h"
#include "core/StateSerializer.h"
#include "dsp/NoteAnalyzer.h"
#include "dsp/TransitionFade.h"
#include "dsp/YinPitchDetector.h"
#include "gui/RandomizationManager.h"
#include "modulation/zuModulationManager.h"

// The one audio processor of the system: parameters, effect chain, modulation, slots, state,
// meters, tuner and the settings the editor and the state share.
class ZuEffectAudioProcessor : public juce::AudioProcessor,
                               public juce::AudioProcessorValueTreeState::Listener,
                               public zu::modulation::EngineProvider,
                               private juce::AsyncUpdater
{
public:
    struct CpuLoadStats
    {
        float averagePercent = 0.0f;
        double averageMs = 0.0;
    };

    struct InputCalibration
    {
        std::atomic<bool> active { false };
        std::atomic<bool> done { false };
        std::atomic<float> peak { 0.0f };
        int64_t sampleCount = 0;
        float targetDb = -3.0f;
    };

    static constexpr int scopeRingSize = 16384;
    static constexpr int tunerWindow = 4096;
    static constexpr int rightDelayRingSize = 1000;

    ZuEffectAudioProcessor();
    ~ZuEffectAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override { return "velmoric2"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 3.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Validators scan the one program of the VST3 program list and reject an empty name.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int size) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    const zu::modulation::EngineReference& getModulationEngineReference() const noexcept override
    {
        return effectChain.engine;
    }

    // Editor-facing services (message thread).
    void editorClosing();
    void getPresetData (juce::MemoryBlock& destination);
    void loadPresetData (const void* data, int size);
    void setDisplaySignalLevels (bool display);
    void setLooperMode (int mode);
    void setOversamplingFactor (int index);
    void setAdaaEnabled (bool enabled);
    void startInputCalibration();
    void cancelInputCalibration();
    float getInputCalibrationProgress() const;
    void applyInputCalibration();
    // Safe from any thread: off the message thread the host is told from the message thread.
    void updateLatency();
    void readScopeSamples (float* left, float* right, int count) const;
    void runWithTransitionFade (std::function<void()> action);
    void runWithChainTransition (std::function<void()> action);
    CpuLoadStats getCpuLoadStats() const;
    zu::dsp::TunerReading getTunerReading() const;

    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState parameters;
    ParameterRandomizableStates parameterRandomizableStates;
    zu::RandomizableStateMap randomizableStates;
    zu::RandomizationManager randomizationManager { randomizableStates };
    zu::modulation::zuModulationManager modulationManager;
    zu::core::SlotManager slotManager;
    zu::core::StateSerializer stateSerializer;
    zu::dsp::TransitionFade chainEntryFade;
    zu::dsp::TransitionFade chainExitFade;
    zu::dsp::EffectChain effectChain;
    zu::dsp::YinPitchDetector pitchDetector;
    zu::dsp::NoteAnalyzer noteAnalyzer;

    std::atomic<bool> tunerActive { false };
    float uiScale = 0.0f;
    int selectedTab = 0;
    bool parameterArtEnabled = true;
    bool adaaEnabled = true;
    int oversamplingFactor = 2;
    bool displaySignalLevels = true;
    int looperMode = 1;
    juce::String lastPresetDirectory;
    juce::String lastThemeDirectory;

    std::atomic<float> inputLevel { 0.0f }, gainedInputLevel { 0.0f }, preOutputLevel { 0.0f }, outputLevel { 0.0f };
    InputCalibration inputCalibration;

private:
    void handleAsyncUpdate() override;
    void orderParameterTreeByLayout();
    void wireSlotManager();
    void wireStateSerializer();
    void applyBandCount (const juce::String& parameterID, float value);
    int computeLatency() const;
    void processSlice (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    void processOutputStage (float* const* channels, int numChannels, int numSamples) noexcept;
    void processRightDelay (float* right, int numSamples) noexcept;
    void feedTuner (const float* samples, int numSamples) noexcept;
    void writeScope (float* const* channels, int numChannels, int numSamples) noexcept;
    void publishProcessingTime (int64_t startTicks) noexcept;

    std::atomic<bool> pendingHeaderRefresh { false };
    float inputGainDb = 0.0f;
    zu::dsp::TunerReading tunerReading;
    mutable std::atomic<int> tunerReadingLock { 0 };
    CpuLoadStats cpuLoadStats;
    mutable std::atomic<int> cpuLoadStatsLock { 0 };

    double currentSampleRate = 44100.0;
    int maximumBlock = 0;
    double blockDurationMs = 0.0;
    std::array<double, 30> blockTimesMs {};
    double blockTimeSum = 0.0;
    int blockTimeIndex = 0;
    bool blockTimeRingFull = false;

    struct RawValues
    {
        std::atomic<float>* inputGain = nullptr;
        std::atomic<float>* outputGain = nullptr;
        std::atomic<float>* outputPan = nullptr;
        std::atomic<float>* invertRight = nullptr;
        std::atomic<float>* delayRightSamples = nullptr;
    } raw;

    zu::dsp::ModulatedParameter outputGainValue { 0.0f };
    zu::dsp::ModulatedParameter outputPanValue { 0.0f };
    std::atomic<float> outputGainTarget { 1.0f }, outputPanTarget { 0.0f };
    juce::SmoothedValue<float> outputGainSmoother { 1.0f }, outputPanSmoother { 0.0f };

    std::vector<float> inputFeedBuffer;
    juce::AudioBuffer<float> sliceBuffer;
    juce::AudioBuffer<float> tunerRing { 1, tunerWindow };
    int tunerRingPosition = 0;
    juce::AudioBuffer<float> rightDelayRing { 1, rightDelayRingSize };
    int rightDelayWritePosition = 0;
    int rightDelayCurrent = 0;
    int rightDelayCrossfade = 0;
    // Atomic samples let the editor copy the ring while the audio thread writes it, without waiting.
    std::array<std::unique_ptr<std::atomic<float>[]>, 2> scopeRing;
    std::atomic<int> scopeWritePosition { 0 };
};
