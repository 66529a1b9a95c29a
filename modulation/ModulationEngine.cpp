#include "modulation/ModulationEngine.h"
#include "modulation/Modulator.h"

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
    std::vector<Modulator*> byIndex;
    std::vector<Modulator*> all;
    std::vector<Modulator*> producing;
    std::vector<Modulator*> pending;
};

ModulationEngine::ModulationEngine()
    : table (std::make_unique<RecordTable>()) {}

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
    next->byIndex = table->byIndex;
    std::replace (next->byIndex.begin(), next->byIndex.end(), retired, static_cast<Modulator*> (nullptr));
    next->all.reserve (table->all.size() + 1);
    std::copy_if (table->all.begin(), table->all.end(), std::back_inserter (next->all), [retired] (const Modulator* m)
                  { return m != retired; });
    return next;
}

void ModulationEngine::destroy (Modulator* retired)
{
    records.erase (std::find_if (records.begin(), records.end(), [retired] (const auto& r)
                                 { return r.get() == retired; }));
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
    if (parameterIndex >= 0)
    {
        if ((size_t) parameterIndex >= next->byIndex.size())
            next->byIndex.resize ((size_t) parameterIndex + 1, nullptr);
        next->byIndex[(size_t) parameterIndex] = added;
    }

    // Owned before it is published, so that no failure can leave the table pointing at a freed record.
    records.push_back (std::move (record));
    publish (next, added, retired);
    if (retired != nullptr)
        destroy (retired);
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
    destroy (retired);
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

void ModulationEngine::tick() noexcept
{
    readCurrentSamples();
    if (hasRecords())
        tickRecords();

    // Counting stops at the block length, so a long run without pushes never overflows.
    if (sampleIndex < blockLength)
        ++sampleIndex;
}

void ModulationEngine::tickRecords() noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    auto& t = *table;
    if (! t.pending.empty())
        applyPendingSettings (t);

    if (! t.producing.empty())
    {
        TickContext context;
        context.globals = loadGlobals();
        context.globalsStamp = globalsStamp;
        context.sampleRate = spec.sampleRate;
        context.inputSample = currentInputSample;
        context.playerSample = currentPlayerSample;

        for (auto* m : t.producing)
        {
            if (m->isDeferred())
                m->advanceDeferred (context);
            else
                m->tick (context);
        }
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

float ModulationEngine::currentOffset (Modulator& m) noexcept
{
    m.materialise();
    return m.getOffset();
}

float ModulationEngine::getModulationOffset (const juce::String& parameterID) const noexcept
{
    if (! hasRecords())
        return 0.0f;
    const juce::SpinLock::ScopedLockType sl (lock);
    auto* m = find (parameterID);
    return m != nullptr ? currentOffset (*m) : 0.0f;
}

float ModulationEngine::getModulationOffset (int parameterIndex) const noexcept
{
    if (! hasRecords())
        return 0.0f;
    const juce::SpinLock::ScopedLockType sl (lock);
    const auto& byIndex = table->byIndex;
    if (parameterIndex < 0 || (size_t) parameterIndex >= byIndex.size())
        return 0.0f;
    auto* m = byIndex[(size_t) parameterIndex];
    return m != nullptr ? currentOffset (*m) : 0.0f;
}

float ModulationEngine::getNormalisedModulation (const juce::String& parameterID) const noexcept
{
    if (! hasRecords())
        return 0.0f;
    const juce::SpinLock::ScopedLockType sl (lock);
    auto* m = find (parameterID);
    if (m == nullptr)
        return 0.0f;
    m->materialise();
    return m->getNormalisedModulation();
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
    const auto value = base + currentOffset (*m);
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
