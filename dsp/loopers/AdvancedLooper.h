#pragma once

#include "core/ParameterIds.h"
#include "dsp/EffectContract.h"
#include "dsp/ParameterBinding.h"
#include "dsp/loopers/AudioFileLoader.h"
#include "dsp/loopers/LoopPlayback.h"
#include "dsp/loopers/LoopStorage.h"
#include "dsp/loopers/Looper.h"
#include <array>
#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

namespace zu::dsp
{
// The six-slot looper of the final stage. Every non-idle slot plays at once; the transport
// parameters act on the active slot. Tie mode makes slots 2-6 follow slot 1's length and wrap,
// and a slot can send its playback back into the processor's input for the next block.
class AdvancedLooper : public EffectContract, public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numSlots = ids::advancedLooper::numSlots;

    struct LoopSlot
    {
        loop::LoopStorage storage;
        // A view of the slot's reserved memory: only samples below the committed count exist.
        juce::AudioBuffer<float>& slotBuffer = storage.audio();
        std::atomic<int> recordedLength { 0 }, recordPosition { 0 };
        std::atomic<double> playPosition { 0.0 };
        std::atomic<LooperState> state { Looper::idle };
        std::atomic<int> playbackSpeedIndex { 2 };
        std::atomic<float> loopStart { 0.0f }, loopEnd { 1.0f };
        std::atomic<float> gainDb { 0.0f }, gainLinear { 1.0f };
        std::atomic<bool> sendToInput { false };
        loop::StopFade tail;
        loop::Continuation continuation;
        bool playAfterWrap = false; // guarded by the lock, like every position change
        std::vector<float> waveformMin, waveformMax;
        int waveformColumns = 0;
        loop::WaveformScan waveformScan;
        std::atomic<bool> waveformDirty { true };
        std::atomic<int> loadedSamples { 0 };

        bool holdsLoop() const noexcept { return recordedLength.load() > 0; }
        bool isPlaying() const noexcept { return state.load() == Looper::playing || state.load() == Looper::playingReversed; }
        loop::LoopSource source() const noexcept { return { slotBuffer, recordedLength.load(), loadedSamples.load (std::memory_order_acquire), continuation.recorded.load() }; }
    };

    AdvancedLooper() = default;
    ~AdvancedLooper() override;

    // A new rate or length empties the slots; the same ones keep them. maximumBlockSize sizes the
    // send buffer here, so the audio thread need not allocate it.
    void prepare (double newSampleRate, double maxSeconds, int maximumBlockSize = 0);
    void processMono (float* samples, int numSamples) noexcept;
    void processStereo (float* left, float* right, int numSamples) noexcept;

    void attach (juce::AudioProcessorValueTreeState* tree);
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void selectSlot (int index) noexcept;
    int getHighestSelectableSlot() const noexcept;
    void setSlotGainDb (int index, float dB) noexcept;
    bool getSendToInput (int index) const noexcept;
    void setSendToInput (int index, bool on) noexcept;
    float getSlotPositionProportion (int index) const noexcept;
    double getPositionSeconds() const noexcept;
    double getSlotLengthSeconds (int index) const noexcept;
    float getSlotLoadProgress (int index) const noexcept;
    // Meant for the advanced looper's panel; it shows getCombinedState for now, so nothing asks yet.
    bool isAnySlotActive() const noexcept;
    LooperState getCombinedState() const noexcept;

    bool saveSlot (int index, const juce::File& file);
    bool saveAllSlots (const juce::File& folder);
    bool saveMixdown (const juce::File& file);
    bool loadFileIntoSlot (int index, const juce::File& file);
    void clearSlot (int index);
    void computeSlotWaveform (int index, int numColumns);

    const ParameterBinding& getParameterBinding() const noexcept { return binding; }

    LoopSlot& getSlot (int index) noexcept { return slots[(size_t) index]; }
    const LoopSlot& getSlot (int index) const noexcept { return slots[(size_t) index]; }

private:
    static bool isValid (int index) noexcept { return index >= 0 && index < numSlots; }
    // Row order: the seven buttons, the main gain, tie mode, then the slot gains.
    static const std::array<ParameterEntry<AdvancedLooper>, 9 + numSlots> parameterTable;
    template <size_t which>
    static ParameterEntry<AdvancedLooper> buttonEntry (const char* id);
    template <int slot>
    static ParameterEntry<AdvancedLooper> slotGainEntry();
    void handleTransportParameter (size_t which, float newValue, ValueSource source);
    void pressTransport (LooperState target);
    void setSlotState (int index, LooperState newState);
    void prepareSlotForRecording (int index);
    int recordingLimit (int index) const noexcept;
    bool waitsForSlotOne (int index) const noexcept;
    void clearPending() noexcept;
    // Records a part of a block into slot a; returns where in the part the take ended.
    int recordBlock (int a, const float* left, const float* right, int numSamples) noexcept;
    void process (float* left, float* right, int numSamples) noexcept;
    void processPart (float* left, float* right, int offset, int numSamples, bool metering) noexcept;
    void followFirstSlotsWrap() noexcept;
    bool copySlot (int index, juce::AudioBuffer<float>& copy);

    ParameterBinding binding { *this };
    std::array<LoopSlot, numSlots> slots;

public:
    std::atomic<int> activeSlot { 0 };
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<int> maxLoopLength { 0 };
    std::atomic<float> mainGainDb { 0.0f }, mainGainLinear { 1.0f };
    std::atomic<bool> tiedBuffers { false };
    // Set when a recording stopped because no more memory could be committed; the panel takes it.
    std::atomic<bool> recordingOutOfMemory { false };

private:
    std::array<std::atomic<float>, 7> lastButtonValues {};
    std::atomic<int> pendingState { 0 }, pendingSlot { -1 };

public:
    // This block's playback of the slots that send to the input, and whether any did. The flag is
    // atomic: prepare clears it under the lock while a block that missed the lock clears it too.
    juce::AudioBuffer<float> sendBuffer;
    std::atomic<bool> sendBufferReady { false };

    juce::CriticalSection lock;
    zu::AudioFileLoader fileLoader;

private:
    std::atomic<int> loadingSlot { -1 };
    bool prepared = false;

public:
    std::array<std::atomic<float>, numSlots> slotPeaks {};

    JUCE_DECLARE_NON_COPYABLE (AdvancedLooper)
};
} // namespace zu::dsp
