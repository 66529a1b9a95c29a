#pragma once

#include "core/StateSection.h"
#include "dsp/AudioActivity.h"
#include "dsp/PolledAsyncUpdater.h"

#include <array>
#include <juce_audio_processors/juce_audio_processors.h>
#include <thread>

namespace zu::dsp
{
class EffectChain;
}

namespace zu::modulation
{
class zuModulationManager;
}

namespace zu::core
{
// All six slots at once, as the state serializer moves them.
struct SlotSnapshotSet
{
    static constexpr int numSlots = 6;

    SlotSnapshotSet() = default;
    SlotSnapshotSet (const SlotSnapshotSet& other);
    SlotSnapshotSet& operator= (const SlotSnapshotSet& other);
    SlotSnapshotSet (SlotSnapshotSet&&) noexcept = default;
    SlotSnapshotSet& operator= (SlotSnapshotSet&&) noexcept = default;

    std::array<juce::ValueTree, numSlots> snapshots;
    std::array<std::unique_ptr<juce::XmlElement>, numSlots> modulation;
    int currentSlot = 0;
};

// Six comparison slots A-F. The live parameters always belong to the current slot; a switch
// stores them, fades the audio out, recalls the target while silent and fades back in.
// Hosts save and restore states on any thread: the slot store (snapshots, their modulation) and the
// other values a state carries beside the parameters (the sections marked underStoreLock, the
// randomizable-flag children) are touched only under getStoreLock(), which the audio thread only
// tries (to copy the target's values for a recall) and which is never held while parameters, the
// host or the modulation manager are called.
class SlotManager : public zu::dsp::PolledAsyncUpdater,
                    public juce::AudioProcessorParameter::Listener
{
public:
    static constexpr int numSlots = SlotSnapshotSet::numSlots;
    static constexpr int fadeLength = 256;

    // Held while a state's stored parameter values are applied: the slot parameters take their
    // stored values without starting a switch, and the step parameters remember them so that no
    // rising edge fires later.
    class RestoringParameters
    {
    public:
        explicit RestoringParameters (SlotManager& m) noexcept
            : manager (m) { ++manager.restoringParameters; }
        ~RestoringParameters() { --manager.restoringParameters; }

    private:
        SlotManager& manager;
        JUCE_DECLARE_NON_COPYABLE (RestoringParameters)
    };

    // Held while a host loads a state, on whichever thread it calls: the message thread makes no
    // switch meanwhile (a recall would write parameters between the state's), and a load waits for
    // a recall already under way. The wait is bounded: a host that holds up our message thread while
    // it loads a state on another thread stalls for a moment instead of locking up.
    class LoadingState
    {
    public:
        explicit LoadingState (SlotManager& m);
        ~LoadingState();

    private:
        SlotManager& manager;
        bool owns = false;
        JUCE_DECLARE_NON_COPYABLE (LoadingState)
    };

    SlotManager() = default;
    ~SlotManager() override;

    void attachToParameters (juce::AudioProcessorValueTreeState* store);
    void setEffectChain (dsp::EffectChain* chain) noexcept { effectChain = chain; }
    void setProcessor (juce::AudioProcessor* p);
    // The state's sections: those that belong to the slots go into each snapshot with the parameters.
    void setStateSections (const StateSectionList* list) noexcept { sections = list; }
    void setModulationManager (modulation::zuModulationManager* manager) noexcept { modulationManager = manager; }
    // Where the processor notes its blocks: while none run, a switch completes on the message thread.
    void setAudioActivity (zu::dsp::AudioActivity* activity) noexcept { audio = activity; }

    // Safe from any thread. Off the message thread the old slot's parameters are copied into a
    // prepared buffer and its snapshot is built at the recall, so an automated switch builds no
    // trees and takes no lock there; while no audio runs the message thread also makes the switch.
    void requestSlot (int index);
    void storeSlot (int index);
    void recallSlot (int index);
    void resetToDefaults();

    // Sizes the per-sample fade gains so that the audio thread never grows them.
    void prepare (int maximumBlockSize);

    // Audio thread: the input and output halves of the switch fade.
    void processFade (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    void applyFadeGain (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    // Audio thread, after every block: what a host delivers from here on comes with the next block.
    void noteBlockEnd() noexcept { windowStart.store (changeClock.load()); }

    // Before a save: a switch the host asked for that waits for the message thread. There it starts
    // now; a host thread waits for it (at most maxWaits ms), as the message thread then tells the host
    // each recalled value, and a state saved before would hold a slot the host no longer sees.
    void finishHandedOverRequest (int maxWaits);
    void waitForPendingSwitch (int maxWaits);
    int getCurrentSlot() const noexcept { return currentSlot.load(); }
    int getPendingSlot() const noexcept { return pendingSlot.load(); }

    const juce::CriticalSection& getStoreLock() const noexcept { return storeLock; }

    juce::ValueTree getSlotState (int index) const;
    void setSlotState (int index, const juce::ValueTree& state);
    // The element itself: only for the thread that changes the slots; others take getAllSlots().
    const juce::XmlElement* getSlotModulation (int index) const;
    void setSlotModulation (int index, std::unique_ptr<juce::XmlElement> modulation);

    SlotSnapshotSet getAllSlots() const;
    // Every property a snapshot of ours holds: the kept parameters' IDs and the sections' keys.
    std::vector<juce::Identifier> getSnapshotKeys() const;
    void restoreAllSlots (const SlotSnapshotSet& set);

    static juce::String getSelectParameterID (int index);
    static bool isExcludedFromSlots (const juce::String& parameterID);

    void handleAsyncUpdate() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

private:
    enum FadeState
    {
        idle = 0,
        fadingOut,
        mutedCounting,
        mutedRecalling,
        mutedAfterRecall,
        fadingIn
    };

    bool audioStandsStill() const noexcept { return audio != nullptr && ! audio->isRunning(); }
    bool acceptsSwitchFrom (int state, bool audioStopped) const noexcept;
    void request (int index, bool duringParameterChange);
    void captureParameters (bool withTheHostsBlock);
    bool recallOnTheAudioThread (int index);
    void applyParameterValues (const float* values, bool keepLaterChanges);
    void noteKeptChange (int keptIndex, float newValue) noexcept;
    void announceRecalledValues();
    bool waitsForItsRecall() const noexcept;
    bool changedSinceTheRequest (size_t keptIndex) const noexcept;
    void storeValues (int index, const std::vector<float>& values);
    std::vector<float> imageOf (const juce::ValueTree& snapshot) const;
    bool recallOnce();
    bool completeSwitchWithoutAudio (int index);
    void fadeOnceTheAudioAllows();
    void handOverToMessageThread() noexcept;
    void takeOverRequest();
    void startFadeOut() noexcept;
    void watchFade();
    bool takeOverFromTheAudio();
    void recallTarget();

    // Runs `action` for every section the slots keep that has it; the caller holds storeLock.
    template <typename Action>
    void forEachSlotSection (Action&& action) const;
    void syncSelectParameters();
    void detachFromParameters();
    static bool isValidIndex (int index) noexcept { return index >= 0 && index < numSlots; }
    static bool stepOnRisingEdge (std::atomic<float>& lastValue, float newValue) noexcept;
    int slotParameterIndex (int parameterIndex) const noexcept;
    enum class ParameterRecall
    {
        none,
        all,
        exceptLaterChanges
    };
    bool recall (int index, ParameterRecall parameterRecall);
    void resetToDefaults (ParameterRecall parameterRecall);
    int restoreCount() const;
    bool finishSwitch (int index, int restoresBefore);
    void runBlockSteps();
    bool advance (int& state, int next) noexcept;

    juce::AudioProcessorValueTreeState* parameters = nullptr;
    dsp::EffectChain* effectChain = nullptr;
    juce::AudioProcessor* processor = nullptr;
    // The processor's parameters that slots keep, with their IDs as identifiers, in parameter order:
    // every state save stores a slot, and looking each ID up in the string pool again cost most of it.
    struct SlotParameter
    {
        juce::RangedAudioParameter* parameter;
        juce::Identifier id;
    };
    std::vector<SlotParameter> slotKeptParameters;
    // By the processor's parameter index: the kept parameter's place in slotKeptParameters, or -1.
    std::vector<int> keptIndexOf;
    // What the slot manager has seen of each kept parameter, for the host's changes that come after
    // a request: those stay when the target is recalled, and belong to the new slot.
    struct KeptValue
    {
        std::atomic<float> lastSeen { 0.0f };
        std::atomic<float> beforeWindow { 0.0f };
        std::atomic<juce::uint32> stamp { 0 };
        // The same, for changes off the message thread: those a host delivers with its blocks.
        std::atomic<juce::uint32> hostStamp { 0 };
    };
    std::unique_ptr<KeptValue[]> keptValues;
    // Counts kept parameter changes; a change's stamp is the count after it.
    std::atomic<juce::uint32> changeClock { 0 };
    // The count when the last block ended; when the switch under way was asked for, and when the
    // block ended before the one whose host changes came with that request (none: the maximum).
    std::atomic<juce::uint32> windowStart { 0 }, requestStamp { 0 }, requestWindow { 0xffffffffu };
    // The thread that recalls a slot: its own parameter changes are no host changes.
    std::atomic<std::thread::id> recallingThread {};
    std::vector<float> defaultValues;
    // Parameters a recall off the message thread changed: the message thread tells the host of them
    // again, since hosts learn of an audio thread's changes only in their own ways, if at all.
    std::unique_ptr<std::atomic<bool>[]> toAnnounce;
    std::atomic<bool> announcementPending { false };
    const StateSectionList* sections = nullptr;
    modulation::zuModulationManager* modulationManager = nullptr;
    // "selectSlotA".."selectSlotF", then "snapshotSlotPrev" and "snapshotSlotNext".
    std::array<juce::AudioProcessorParameter*, 8> slotParameters {};

    juce::CriticalSection storeLock;
    // Between a state load and the message thread's recalls; recursive, since a host may load a
    // state on the message thread itself.
    juce::CriticalSection recallLock;
    static constexpr int loadWaitLimitMs = 1000;
    std::array<juce::ValueTree, numSlots> slots;
    std::array<std::unique_ptr<juce::XmlElement>, numSlots> slotModulation;
    // Each snapshot's parameter values in slotKeptParameters order (NaN where the snapshot has none;
    // empty for an empty slot), so that the audio thread recalls them without touching a tree.
    std::array<std::vector<float>, numSlots> slotValues;
    // Counts restoreAllSlots calls, under storeLock: a recall that a restore overtook must not
    // make its target current afterwards.
    int restores = 0;

    std::atomic<int> currentSlot { 0 };
    // Counters rather than flags: a host thread and the message thread may hold them at once.
    std::atomic<int> updatingSelectParameters { 0 };
    std::atomic<int> restoringParameters { 0 };
    std::atomic<float> lastPrevValue { 0.0f }, lastNextValue { 0.0f };
    zu::dsp::AudioActivity* audio = nullptr;
    std::atomic<int> fadeState { idle };
    std::atomic<int> pendingSlot { -1 };
    std::atomic<bool> recallPending { false };
    // Two requests racing from different threads: only the one that holds the claim may start.
    std::atomic<bool> switchClaimed { false };
    std::atomic<bool> storeBeforeRecall { false };
    // The audio thread recalled the target's parameters; the rest of the recall is still to come.
    std::atomic<bool> parametersRecalled { false };
    // A request from another thread while the audio stood still, waiting for the message thread.
    std::atomic<bool> requestHandedOver { false };

    // A restore drops a switch from another thread; the audio thread notices by this count and
    // starts its next fade from the beginning.
    std::atomic<unsigned> fadeResets { 0 };

    // The old slot's parameters at a request off the message thread, stored at the recall.
    std::vector<float> capturedValues;

    // Audio thread only.
    std::vector<float> recallValues;
    int fadeSampleCounter = 0;
    int blockCounter = 0;
    float fadeGain = 1.0f;
    std::vector<float> fadeGains;
    unsigned seenFadeResets = 0;
    std::atomic<bool> fadeAppliedThisBlock { false };

    JUCE_DECLARE_NON_COPYABLE (SlotManager)
};
} // namespace zu::core
