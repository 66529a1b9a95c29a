#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <optional>

#include "modulation/ModulationRate.h"

namespace zu::modulation
{
class Modulator;

// Computes, once per audio sample, a modulation offset for every parameter that has a modulator.
// One engine belongs to one processor; records are built on the message thread and published
// under the spin lock, and each tick walks only the records that produce output.
class ModulationEngine
{
public:
    static constexpr int ringSize = 2048;

    ModulationEngine();
    ~ModulationEngine();

    void prepare (double sampleRate, int maximumBlockSize);

    // Message thread. The host index lets value holders look the record up without string work;
    // -1 for an ID the parameter store does not have.
    void addModulator (const juce::String& parameterID, const juce::NormalisableRange<float>& range, int parameterIndex = -1);
    bool hasModulator (const juce::String& parameterID) const;
    void removeModulator (const juce::String& parameterID);
    void setModulatorSettings (const juce::String& parameterID, const ModulationSettings& settings);

    // Seeds the random sources of every record, present and future, so that tests repeat.
    void setRandomSeed (juce::int64 seed);

    void setTempo (double bpm) noexcept;
    void setGlobalRate (float hz) noexcept;
    void setGlobalSmoothing (float ms) noexcept;
    void setGlobalTempoSync (bool shouldSync) noexcept;
    void setGlobalNoteValueIndex (int index) noexcept;

    float getGlobalRate() const noexcept { return globalRate.load(); }
    float getGlobalSmoothing() const noexcept { return globalSmoothingMs.load(); }
    bool getGlobalTempoSync() const noexcept { return globalTempoSync.load(); }
    int getGlobalNoteValueIndex() const noexcept { return globalNoteValueIndex.load(); }

    // Audio thread, in this order per block: the pushes, then the block's samples, by one advance
    // or one tick per sample (the same values; advance does per sample only what must be).
    bool needsInputAudio() const noexcept;
    void pushInputSamples (const float* samples, int numSamples) noexcept;
    void pushPlayerSamples (const float* samples, int numSamples) noexcept;
    void advance (int numSamples) noexcept;
    void tick() noexcept { advance (1); }

    void reset() noexcept;

    float getModulationOffset (const juce::String& parameterID) const noexcept;
    // The same lookup by the parameter's host index, with no string work on the audio thread.
    float getModulationOffset (int parameterIndex) const noexcept;
    float getNormalisedModulation (const juce::String& parameterID) const noexcept;
    bool isModulated (const juce::String& parameterID) const noexcept;
    float getModulatedValue (const juce::String& parameterID, juce::AudioProcessorValueTreeState& tree) const;
    bool hasActiveModulation() const noexcept;

private:
    struct RecordTable;

    // With no record at all every look-up has its answer without the spin lock.
    bool hasRecords() const noexcept { return recordCount.load (std::memory_order_acquire) > 0; }
    struct BlockWork;
    void advanceChunk (int numSamples) noexcept;
    void readChunkSamples (int numSamples) noexcept;
    Modulator* find (const juce::String& parameterID) const noexcept;
    std::unique_ptr<RecordTable> copyTableWithout (Modulator* retired) const;
    void publish (std::unique_ptr<RecordTable>& next, Modulator* added, Modulator* retired);
    void retire (Modulator* retired);
    void setIndexSlot (int parameterIndex, Modulator* record);
    void applyPendingSettings (RecordTable& records) noexcept;
    void readCurrentSamples() noexcept;
    GlobalModulationValues loadGlobals() noexcept;

    // The table is replaced only while both structureLock and the spin lock are held.
    std::unique_ptr<RecordTable> table;
    std::vector<std::unique_ptr<Modulator>> records;
    std::vector<std::unique_ptr<Modulator>> retiredRecords;

    // The records by host index, read by the value holders without the spin lock; written under
    // structureLock. Every array published stays in slotArrays until the engine goes.
    struct IndexSlots
    {
        explicit IndexSlots (size_t n)
            : size (n), slots (std::make_unique<std::atomic<Modulator*>[]> (n)) {}
        size_t size;
        std::unique_ptr<std::atomic<Modulator*>[]> slots;
    };
    std::atomic<IndexSlots*> indexSlots { nullptr };
    std::vector<std::unique_ptr<IndexSlots>> slotArrays;
    juce::CriticalSection structureLock;
    std::optional<juce::int64> randomSeed;

    mutable juce::SpinLock lock;
    // The size of the published table, written with it under both locks.
    std::atomic<size_t> recordCount { 0 };
    juce::dsp::ProcessSpec spec { 44100.0, 512, 1 };
    std::atomic<double> bpm { 120.0 };
    std::atomic<float> globalRate { 7.83f };
    std::atomic<float> globalSmoothingMs { 42.0f };
    std::atomic<bool> globalTempoSync { false };
    std::atomic<int> globalNoteValueIndex { 7 };
    std::atomic<int> envelopeUsers { 0 };

    std::array<float, ringSize> inputRing {};
    std::array<float, ringSize> playerRing {};
    // What advancing a chunk of samples works in, reserved once.
    std::unique_ptr<BlockWork> work;
    int writePosition = 0;
    float currentInputSample = 0.0f;
    float currentPlayerSample = 0.0f;
    int blockLength = 0;
    int sampleIndex = 0;
    bool prepared = false;
    GlobalModulationValues lastGlobals;
    juce::uint32 globalsStamp = 1;

    JUCE_DECLARE_NON_COPYABLE (ModulationEngine)
};
} // namespace zu::modulation
