#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/EffectChain.h"
#include "core/GuardedString.h"
#include "core/InputCalibration.h"
#include "core/OutputStage.h"
#include "core/ParameterUndoRecorder.h"
#include "core/PublishedReadings.h"
#include "core/RandomizableStates.h"
#include "core/SlotManager.h"
#include "core/StateSerializer.h"
#include "dsp/PolledAsyncUpdater.h"
#include "dsp/TransitionFade.h"
#include "modulation/zuModulationManager.h"

namespace zu
{
class RandomizationManager;
}

// The one audio processor of the system: parameters, effect chain, modulation, slots, state, and
// the settings the editor and the state share. The meters, scope, tuner and processing-time
// readings come from its PublishedReadings base, the output stage and the input-level learning
// from members of their own. It reaches the editor only through zu::core::EditorNotifications.
class ZuEffectAudioProcessor : public juce::AudioProcessor,
                               public juce::AudioProcessorValueTreeState::Listener,
                               public zu::modulation::EngineProvider,
                               public zu::core::UndoRecorderProvider,
                               public zu::core::PublishedReadings,
                               private zu::dsp::PolledAsyncUpdater
{
public:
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
    void setNonRealtime (bool isNonRealtime) noexcept override;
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
    // Message thread: ends learning that no audio feeds once its time is up, with what it measured.
    void endInputCalibrationWithoutAudio();
    // Message thread: connects the editor's controls to the modulation manager, prepared or not.
    void connectModulationControls();
    // Safe from any thread: off the message thread the host is told from the message thread.
    void updateLatency();
    // Message thread: runs a latency report or header refresh that another thread asked for now
    // instead of at the next poll.
    using zu::dsp::PolledAsyncUpdater::handleUpdateNowIfNeeded;
    void runWithTransitionFade (std::function<void()> action);
    // For editor actions that change only the tone stage (fading it alone); none asks for it yet.
    void runWithChainTransition (std::function<void()> action);

    // The user's edits only (see ParameterUndoRecorder); the parameter store records nothing itself.
    juce::UndoManager undoManager { 30000, 30 };
    zu::core::ParameterUndoRecorder& getUndoRecorder() noexcept override { return undoRecorder; }
    juce::AudioProcessorValueTreeState parameters;
    ParameterRandomizableStates parameterRandomizableStates;
    zu::RandomizableStateMap randomizableStates;

private:
    // The registry belongs to the editor side; held by pointer so this header needs only its name.
    std::unique_ptr<zu::RandomizationManager> randomizationRegistry;

public:
    zu::RandomizationManager& randomizationManager;
    zu::modulation::zuModulationManager modulationManager;
    zu::core::SlotManager slotManager;
    zu::core::StateSerializer stateSerializer;
    // Blocks the processor ran; work that waits for the audio thread goes ahead without it when none run.
    zu::dsp::AudioActivity audioActivity;
    zu::dsp::TransitionFade chainEntryFade;
    zu::dsp::TransitionFade chainExitFade;
    zu::dsp::EffectChain effectChain;

    // A state load on a host thread writes these while the editor reads them on the message thread.
    std::atomic<float> uiScale { 0.0f };
    std::atomic<int> selectedTab { 0 };
    std::atomic<bool> parameterArtEnabled { true };
    std::atomic<bool> adaaEnabled { true };
    std::atomic<int> oversamplingFactor { 2 };
    std::atomic<bool> displaySignalLevels { true };
    std::atomic<int> looperMode { 1 };
    zu::core::GuardedString lastPresetDirectory;
    zu::core::GuardedString lastThemeDirectory;

    zu::core::InputCalibration inputCalibration;
    juce::uint32 calibrationStartMs = 0;

private:
    void handleAsyncUpdate() override;
    void orderParameterTreeByLayout();
    void wireSlotManager();
    void wireStateSerializer();
    void applyBandCount (const juce::String& parameterID, float value);
    int computeLatency() const;
    void processSlice (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    void measureInput (const juce::AudioBuffer<float>& buffer, int numIn, int numSamples) noexcept;
    void applyInputGain (juce::AudioBuffer<float>& buffer, int numIn, int numSamples) noexcept;
    void passHostTempo();
    void feedModulationInput (const juce::AudioBuffer<float>& buffer, int numIn, int numSamples);
    void processSources (juce::AudioBuffer<float>& buffer, int numIn, int numSamples);
    void tickModulation (int numSamples);
    void processStages (juce::AudioBuffer<float>& buffer, int numIn, int numSamples);
    static void processFade (zu::dsp::TransitionFade& fade, juce::AudioBuffer<float>& buffer, int numIn, int numSamples);
    void muteWhileListening (juce::AudioBuffer<float>& buffer, int numOut, int numSamples) noexcept;

    std::atomic<bool> pendingHeaderRefresh { false };
    float inputGainDb = 0.0f;
    std::atomic<float>* rawInputGain = nullptr;
    double currentSampleRate = 44100.0;
    int maximumBlock = 0;

    zu::core::OutputStage outputStage;
    std::vector<float> inputFeedBuffer;
    zu::core::ParameterUndoRecorder undoRecorder { *this, undoManager };
};
