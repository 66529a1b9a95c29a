#include "modulation/ModulationEngine.h"
#include "modulation/Modulator.h"

#include <bit>
#include <cstring>
#include <unordered_map>

namespace zu::modulation
{
namespace
{
    constexpr int ringMask = ModulationEngine::ringSize - 1;
    static_assert ((ModulationEngine::ringSize & ringMask) == 0, "the ring index wraps by masking");

    float finiteOrZero (float sample) noexcept
    {
        return std::isfinite (sample) ? sample : 0.0f;
    }
} // namespace

// The records as the audio thread sees them. The look-up parts never change once published; the
// two working lists are reserved for every record, so the audio thread never grows them.
struct ModulationEngine::RecordTable
{
    std::unordered_map<juce::String, Modulator*> byID;
    std::vector<Modulator*> all;
    std::vector<Modulator*> producing;
    std::vector<Modulator*> pending;

    // Envelope followers computed in the current chunk, by what decides their course: records that
    // follow the same signal with the same settings from the same state share one computation.
    struct FollowerSlot
    {
        Modulator::FollowerKey key {};
        float result = 0.0f;
        juce::uint32 generation = 0;
    };
    std::vector<FollowerSlot> followers;

    void sizeFollowers()
    {
        followers.assign ((size_t) juce::nextPowerOfTwo ((int) all.size() * 2 + 2), {});
    }
};

// Records whose LFO is smoothed wait in groups of smoothingLanes, so that their smoothing filters run
// side by side over the chunk, sample by sample as the ticks would.
struct ModulationEngine::BlockWork
{
    static constexpr int chunkSamples = Modulator::maximumBlockSamples;
    // Enough lanes that the chains of the one-pole filters, four records to a vector, overlap.
    static constexpr int smoothingLanes = 32;

    // The current Input and Player samples of each tick of the chunk being advanced.
    std::array<float, chunkSamples> input {};
    std::array<float, chunkSamples> player {};
    // Marks the follower results of the chunk being advanced; older marks are stale.
    juce::uint32 followerGeneration = 0;

    alignas (32) std::array<std::array<float, smoothingLanes>, chunkSamples> terms {};
    std::array<Modulator*, smoothingLanes> records {};
    std::array<float, smoothingLanes> envelopes {};
    std::array<float, smoothingLanes> coefficients {};
    int batched = 0;

    void startChunk (RecordTable& t) noexcept;
    void process (Modulator& m, RecordTable& t, const TickContext& context, int numSamples) noexcept;
    void smoothBatch (int numSamples) noexcept;
    float followEnvelope (Modulator& m, RecordTable& t, int numSamples) noexcept;
};

ModulationEngine::ModulationEngine()
    : table (std::make_unique<RecordTable>()), work (std::make_unique<BlockWork>()) {}

ModulationEngine::~ModulationEngine() = default;

void ModulationEngine::prepare (double sampleRate, int maximumBlockSize)
{
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        if (sampleRate > 0.0 && std::isfinite (sampleRate))
            spec.sampleRate = sampleRate;
        spec.maximumBlockSize = (juce::uint32) std::max (maximumBlockSize, 1);
        spec.numChannels = 1;
        for (auto* m : table->all)
            m->prepare (spec.sampleRate);
        prepared = true;
    }

    inputRing.fill (0.0f);
    playerRing.fill (0.0f);
    writePosition = 0;
}

Modulator* ModulationEngine::find (const juce::String& parameterID) const noexcept
{
    const auto it = table->byID.find (parameterID);
    return it != table->byID.end() ? it->second : nullptr;
}

// Swaps in a table built outside the spin lock; only copying pointers into reserved lists
// happens under it, so the audio thread never waits on an allocation.
void ModulationEngine::publish (std::unique_ptr<RecordTable>& next, Modulator* added, Modulator* retired)
{
    next->producing.reserve (next->all.size());
    next->pending.reserve (next->all.size());
    next->sizeFollowers();

    const juce::SpinLock::ScopedLockType sl (lock);
    if (added != nullptr && prepared)
        added->prepare (spec.sampleRate);

    for (auto* m : table->producing)
    {
        if (m == retired)
            continue;
        m->activeIndex = (int) next->producing.size();
        next->producing.push_back (m);
    }
    for (auto* m : table->pending)
        if (m != retired)
            next->pending.push_back (m);

    if (retired != nullptr && retired->usesEnvelope())
        envelopeUsers.fetch_sub (1);

    std::swap (table, next);
    recordCount.store (table->all.size(), std::memory_order_release);
}

std::unique_ptr<ModulationEngine::RecordTable> ModulationEngine::copyTableWithout (Modulator* retired) const
{
    auto next = std::make_unique<RecordTable>();
    next->byID = table->byID;
    std::erase_if (next->byID, [retired] (const auto& entry)
                   { return entry.second == retired; });
    next->all.reserve (table->all.size() + 1);
    std::copy_if (table->all.begin(), table->all.end(), std::back_inserter (next->all), [retired] (const Modulator* m)
                  { return m != retired; });
    return next;
}

// A look-up by host index may still be reading the record on another thread, so it is kept, out of
// the table, until the engine goes; the running system never retires records.
void ModulationEngine::retire (Modulator* retired)
{
    if (auto* slots = indexSlots.load (std::memory_order_relaxed))
        for (size_t i = 0; i < slots->size; ++i)
            if (slots->slots[i].load (std::memory_order_relaxed) == retired)
                slots->slots[i].store (nullptr, std::memory_order_release);

    const auto it = std::find_if (records.begin(), records.end(), [retired] (const auto& r)
                                  { return r.get() == retired; });
    retiredRecords.push_back (std::move (*it));
    records.erase (it);
}

// Grows the slots by replacing them with a copy; the old array stays allocated for readers that
// loaded it before the swap.
void ModulationEngine::setIndexSlot (int parameterIndex, Modulator* record)
{
    auto* slots = indexSlots.load (std::memory_order_relaxed);
    const auto index = (size_t) parameterIndex;
    if (slots == nullptr || index >= slots->size)
    {
        const auto size = std::max ({ index + 1, slots != nullptr ? 2 * slots->size : 0, (size_t) 64 });
        auto grown = std::make_unique<IndexSlots> (size);
        for (size_t i = 0; slots != nullptr && i < slots->size; ++i)
            grown->slots[i].store (slots->slots[i].load (std::memory_order_relaxed), std::memory_order_relaxed);
        slots = grown.get();
        slotArrays.push_back (std::move (grown));
        indexSlots.store (slots, std::memory_order_release);
    }
    slots->slots[index].store (record, std::memory_order_release);
}

void ModulationEngine::addModulator (const juce::String& parameterID, const juce::NormalisableRange<float>& range, int parameterIndex)
{
    const juce::ScopedLock sl (structureLock);

    auto record = std::make_unique<Modulator> (range);
    if (randomSeed)
        record->random.setSeed (*randomSeed);
    auto* added = record.get();

    auto* retired = find (parameterID);
    auto next = copyTableWithout (retired);
    next->all.push_back (added);
    next->byID[parameterID] = added;

    // Owned before it is published, so that no failure can leave the table pointing at a freed record.
    records.push_back (std::move (record));
    publish (next, added, retired);
    if (parameterIndex >= 0)
        setIndexSlot (parameterIndex, added);
    if (retired != nullptr)
        retire (retired);
}

bool ModulationEngine::hasModulator (const juce::String& parameterID) const
{
    const juce::ScopedLock sl (structureLock);
    return find (parameterID) != nullptr;
}

void ModulationEngine::removeModulator (const juce::String& parameterID)
{
    const juce::ScopedLock sl (structureLock);
    auto* retired = find (parameterID);
    if (retired == nullptr)
        return;

    auto next = copyTableWithout (retired);
    publish (next, nullptr, retired);
    retire (retired);
}

void ModulationEngine::setModulatorSettings (const juce::String& parameterID, const ModulationSettings& settings)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    auto* m = find (parameterID);
    if (m == nullptr)
        return;

    m->pendingSettings = settings;
    if (! m->settingsChanged)
    {
        m->settingsChanged = true;
        table->pending.push_back (m);
    }
}

void ModulationEngine::setRandomSeed (juce::int64 seed)
{
    const juce::ScopedLock sl (structureLock);
    randomSeed = seed;
    const juce::SpinLock::ScopedLockType spin (lock);
    for (auto* m : table->all)
        m->random.setSeed (seed);
}

void ModulationEngine::setTempo (double newBpm) noexcept
{
    bpm.store (newBpm);
}

// Non-finite values are ignored: they would only come from a broken caller.
void ModulationEngine::setGlobalRate (float hz) noexcept
{
    if (std::isfinite (hz))
        globalRate.store (juce::jlimit (0.0f, 99.0f, hz));
}

void ModulationEngine::setGlobalSmoothing (float ms) noexcept
{
    if (std::isfinite (ms))
        globalSmoothingMs.store (juce::jlimit (0.0f, 500.0f, ms));
}

void ModulationEngine::setGlobalTempoSync (bool shouldSync) noexcept
{
    globalTempoSync.store (shouldSync);
}

void ModulationEngine::setGlobalNoteValueIndex (int index) noexcept
{
    globalNoteValueIndex.store (juce::jlimit (0, 15, index));
}

bool ModulationEngine::needsInputAudio() const noexcept
{
    return envelopeUsers.load (std::memory_order_relaxed) > 0;
}

void ModulationEngine::pushInputSamples (const float* samples, int numSamples) noexcept
{
    if (samples == nullptr || numSamples <= 0)
        return;
    for (int i = 0; i < numSamples; ++i)
        inputRing[(size_t) ((writePosition + i) & ringMask)] = finiteOrZero (samples[i]);
}

void ModulationEngine::pushPlayerSamples (const float* samples, int numSamples) noexcept
{
    if (samples == nullptr || numSamples <= 0)
        return;
    for (int i = 0; i < numSamples; ++i)
    {
        playerRing[(size_t) writePosition] = finiteOrZero (samples[i]);
        writePosition = (writePosition + 1) & ringMask;
    }
    blockLength = numSamples;
    sampleIndex = 0;
}

// Tick k of a pushed block reads sample k. A block longer than the rings reads, for its early
// ticks, the later sample that took that ring position; the mask keeps every read in the ring.
void ModulationEngine::readCurrentSamples() noexcept
{
    if (blockLength <= 0 || sampleIndex >= blockLength)
        return;
    const auto p = (size_t) ((writePosition - blockLength + sampleIndex) & ringMask);
    currentInputSample = inputRing[p];
    currentPlayerSample = playerRing[p];
}

void ModulationEngine::applyPendingSettings (RecordTable& t) noexcept
{
    for (auto* m : t.pending)
    {
        const bool usedEnvelope = m->usesEnvelope();
        m->applyPendingSettings (spec.sampleRate);
        if (m->usesEnvelope() != usedEnvelope)
            envelopeUsers.fetch_add (usedEnvelope ? -1 : 1, std::memory_order_relaxed);

        const bool listed = m->activeIndex >= 0;
        if (m->producesOutput() && ! listed)
        {
            m->activeIndex = (int) t.producing.size();
            t.producing.push_back (m);
        }
        else if (! m->producesOutput() && listed)
        {
            auto* last = t.producing.back();
            t.producing[(size_t) m->activeIndex] = last;
            last->activeIndex = m->activeIndex;
            t.producing.pop_back();
            m->activeIndex = -1;
            m->clearOutputs();
        }
    }
    t.pending.clear();
}

GlobalModulationValues ModulationEngine::loadGlobals() noexcept
{
    GlobalModulationValues globals;
    globals.bpm = bpm.load (std::memory_order_relaxed);
    globals.rate = globalRate.load (std::memory_order_relaxed);
    globals.smoothingMs = globalSmoothingMs.load (std::memory_order_relaxed);
    globals.tempoSync = globalTempoSync.load (std::memory_order_relaxed);
    globals.noteValueIndex = globalNoteValueIndex.load (std::memory_order_relaxed);
    if (! (globals == lastGlobals))
    {
        lastGlobals = globals;
        // 0 marks a record whose rate was never computed, so the stamp skips it when it wraps.
        if (++globalsStamp == 0)
            ++globalsStamp;
    }
    return globals;
}

void ModulationEngine::advance (int numSamples) noexcept
{
    while (numSamples > 0)
    {
        const auto n = std::min (numSamples, BlockWork::chunkSamples);
        advanceChunk (n);
        numSamples -= n;
    }
}

// The samples that ticks k = 0..n-1 would read, as readCurrentSamples finds them.
void ModulationEngine::readChunkSamples (int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        readCurrentSamples();
        work->input[(size_t) i] = currentInputSample;
        work->player[(size_t) i] = currentPlayerSample;
        // Counting stops at the block length, so a long run without pushes never overflows.
        if (sampleIndex < blockLength)
            ++sampleIndex;
    }
}

void ModulationEngine::advanceChunk (int numSamples) noexcept
{
    readChunkSamples (numSamples);
    if (! hasRecords())
        return;

    const juce::SpinLock::ScopedLockType sl (lock);
    auto& t = *table;
    if (! t.pending.empty())
        applyPendingSettings (t);
    if (t.producing.empty())
        return;

    TickContext context;
    context.globals = loadGlobals();
    context.globalsStamp = globalsStamp;
    context.sampleRate = spec.sampleRate;

    work->startChunk (t);
    for (auto* m : t.producing)
        work->process (*m, t, context, numSamples);
    if (work->batched > 0)
        work->smoothBatch (numSamples);
}

void ModulationEngine::BlockWork::startChunk (RecordTable& t) noexcept
{
    if (++followerGeneration == 0)
    {
        for (auto& slot : t.followers)
            slot.generation = 0;
        followerGeneration = 1;
    }
}

void ModulationEngine::BlockWork::process (Modulator& m, RecordTable& t, const TickContext& context, int numSamples) noexcept
{
    const auto envelope = m.usesEnvelope() ? followEnvelope (m, t, numSamples) : 0.0f;
    if (! m.lfoIsActive())
    {
        m.finishBlock (m.getSmoothedValue(), envelope);
        return;
    }

    const auto coefficient = m.smoothingFor (context);
    if (coefficient < 0.0f)
    {
        m.finishBlock (m.lfoBlock (context, numSamples, nullptr), envelope);
        return;
    }

    alignas (16) float lfoTerms[chunkSamples];
    m.lfoBlock (context, numSamples, lfoTerms);
    const auto lane = (size_t) batched++;
    for (int i = 0; i < numSamples; ++i)
        terms[(size_t) i][lane] = lfoTerms[i];
    records[lane] = &m;
    envelopes[lane] = envelope;
    coefficients[lane] = coefficient;
    if (batched == smoothingLanes)
        smoothBatch (numSamples);
}

// The one-pole smoothing of each tick, for a batch of records at once: lane by lane the same
// operations in the same order, so each record's value is the one its ticks would have given.
void ModulationEngine::BlockWork::smoothBatch (int numSamples) noexcept
{
    typedef float Lanes4 __attribute__ ((vector_size (16)));
    constexpr int vectors = smoothingLanes / 4;
    Lanes4 state[vectors], keep[vectors], take[vectors];
    for (int v = 0; v < vectors; ++v)
    {
        for (int l = 0; l < 4; ++l)
        {
            const auto lane = 4 * v + l;
            const bool used = lane < batched;
            keep[v][l] = used ? coefficients[(size_t) lane] : 0.0f;
            take[v][l] = 1.0f - keep[v][l];
            state[v][l] = used ? records[(size_t) lane]->getSmoothedValue() : 0.0f;
        }
    }

    const auto used = (batched + 3) / 4;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto* sampleTerms = terms[(size_t) i].data();
        for (int v = 0; v < used; ++v)
        {
            Lanes4 t;
            std::memcpy (&t, sampleTerms + 4 * v, sizeof (t));
            state[v] = take[v] * t + keep[v] * state[v];
        }
    }

    for (int lane = 0; lane < batched; ++lane)
        records[(size_t) lane]->finishBlock (state[lane / 4][lane % 4], envelopes[(size_t) lane]);
    batched = 0;
}

float ModulationEngine::BlockWork::followEnvelope (Modulator& m, RecordTable& t, int numSamples) noexcept
{
    const auto key = m.followerKey();
    auto& slots = t.followers;
    const auto mask = slots.size() - 1;

    auto hash = (juce::uint32) key.source * 0x9e3779b1u;
    for (auto value : { key.attack, key.release, key.threshold, key.state })
        hash = (hash ^ std::bit_cast<juce::uint32> (value)) * 0x01000193u;

    // The table has room for twice the records, so a free slot always ends the search.
    for (auto i = (size_t) hash & mask;; i = (i + 1) & mask)
    {
        auto& slot = slots[i];
        if (slot.generation != followerGeneration)
        {
            const auto* samples = key.source == 1 ? player.data() : input.data();
            slot = { key, Modulator::follow (key, samples, numSamples), followerGeneration };
            return slot.result;
        }
        if (slot.key == key)
            return slot.result;
    }
}

void ModulationEngine::reset() noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    for (auto* m : table->all)
        m->reset();
    inputRing.fill (0.0f);
    playerRing.fill (0.0f);
    writePosition = 0;
}

float ModulationEngine::getModulationOffset (const juce::String& parameterID) const noexcept
{
    if (! hasRecords())
        return 0.0f;
    const juce::SpinLock::ScopedLockType sl (lock);
    auto* m = find (parameterID);
    return m != nullptr ? m->getOffset() : 0.0f;
}

// Without the spin lock: the slots and the records they point to stay allocated while the engine
// lives, and the offset is an atomic of its own.
float ModulationEngine::getModulationOffset (int parameterIndex) const noexcept
{
    const auto* slots = indexSlots.load (std::memory_order_acquire);
    if (slots == nullptr || parameterIndex < 0 || (size_t) parameterIndex >= slots->size)
        return 0.0f;
    const auto* m = slots->slots[(size_t) parameterIndex].load (std::memory_order_acquire);
    return m != nullptr ? m->getOffset() : 0.0f;
}

float ModulationEngine::getNormalisedModulation (const juce::String& parameterID) const noexcept
{
    if (! hasRecords())
        return 0.0f;
    const juce::SpinLock::ScopedLockType sl (lock);
    auto* m = find (parameterID);
    return m != nullptr ? m->getNormalisedModulation() : 0.0f;
}

bool ModulationEngine::isModulated (const juce::String& parameterID) const noexcept
{
    if (! hasRecords())
        return false;
    const juce::SpinLock::ScopedLockType sl (lock);
    auto* m = find (parameterID);
    return m != nullptr && m->isActive();
}

float ModulationEngine::getModulatedValue (const juce::String& parameterID, juce::AudioProcessorValueTreeState& tree) const
{
    auto* raw = tree.getRawParameterValue (parameterID);
    if (raw == nullptr)
        return 0.0f;
    const auto base = raw->load();
    if (! hasRecords())
        return base;

    const juce::SpinLock::ScopedLockType sl (lock);
    auto* m = find (parameterID);
    if (m == nullptr)
        return base;

    // Written so that a NaN sum lands on the range start instead of passing the clamp.
    const auto value = base + m->getOffset();
    const auto& range = m->getRange();
    if (! (value >= range.start))
        return range.start;
    return value <= range.end ? value : range.end;
}

bool ModulationEngine::hasActiveModulation() const noexcept
{
    if (! hasRecords())
        return false;
    const juce::SpinLock::ScopedLockType sl (lock);
    return std::any_of (table->all.begin(), table->all.end(), [] (const Modulator* m)
                        { return m->isActive(); });
}
} // namespace zu::modulation
