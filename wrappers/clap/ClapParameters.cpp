/*
 * Translates between the processor's parameters and CLAP's ids, plain values and events. Queries
 * look an entry up and convert its normalised value. A host event is recorded in knownToHost and
 * then applied, which lets the listener tell it from a change made in the plug-in. Such a change
 * sets bits in the entry's pending word and raises anyPending; pushChanges takes the bits and
 * turns them into gesture and value events, putting back what the host's list could not hold.
 * ScopedSilentChanges suppresses this collecting on one thread.
 */
#include "ClapParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace zu
{
namespace
{
    juce::String stringIdOf (const juce::AudioProcessorParameter& parameter)
    {
        if (auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
            return hosted->getParameterID();
        // Without a string ID the position stands in, so such an id holds only while the parameter
        // order does.
        return juce::String (parameter.getParameterIndex());
    }

    // Choices, switches and integers take whole values only; floats are continuous whatever their interval.
    bool isStepped (const juce::AudioProcessorParameter& parameter)
    {
        return dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr
               || dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr
               || dynamic_cast<const juce::AudioParameterInt*> (&parameter) != nullptr
               || parameter.isBoolean();
    }

    void copyText (const juce::String& text, char* destination, size_t capacity)
    {
        if (capacity == 0)
            return;
        destination[0] = 0;
        text.copyToUTF8 (destination, capacity);
    }
} // namespace

clap_id ClapParameters::hashParameterId (const juce::String& parameterID) noexcept
{
    uint32_t hash = 2166136261u;
    for (auto* p = parameterID.toRawUTF8(); *p != 0; ++p)
    {
        hash ^= (uint8_t) *p;
        // The product wraps modulo 2^32, which the hash relies on.
        hash *= 16777619u;
    }
    return hash == CLAP_INVALID_ID ? 0 : hash;
}

ClapParameters::ClapParameters (juce::AudioProcessor& processor)
{
    const auto& parameters = processor.getParameters();
    numEntries = (size_t) parameters.size();
    // An array of fixed size, because entries hold atomics that cannot be moved and their
    // addresses are given to the host as cookies.
    entries = std::make_unique<Entry[]> (numEntries);
    idToIndex.reserve (numEntries);

    std::unordered_set<clap_id> taken;
    for (size_t i = 0; i < numEntries; ++i)
    {
        auto& entry = entries[i];
        entry.parameter = parameters[(int) i];
        entry.ranged = dynamic_cast<const juce::RangedAudioParameter*> (entry.parameter);
        // Seeded before the listener is added, so a notification that repeats the current value is
        // not taken for a change.
        entry.knownToHost.store (entry.parameter->getValue());

        // A collision (none in the current layout) moves the later parameter to the next free id,
        // which keeps ids stable as long as the host order of the colliding pair is unchanged.
        auto id = hashParameterId (stringIdOf (*entry.parameter));
        // Stepping past CLAP_INVALID_ID wraps to 0. If two IDs hash to 500, the first keeps 500
        // and the second gets 501, or 502 when 501 is taken too.
        while (id == CLAP_INVALID_ID || taken.count (id) != 0)
            ++id;

        taken.insert (id);
        entry.id = id;
        idToIndex.emplace_back (id, (int) i);
        entry.parameter->addListener (this);
    }

    // find searches by bisection and needs this order.
    std::sort (idToIndex.begin(), idToIndex.end());
}

ClapParameters::~ClapParameters()
{
    for (size_t i = 0; i < numEntries; ++i)
        entries[i].parameter->removeListener (this);
}

bool ClapParameters::getInfo (uint32_t index, clap_param_info_t& info) const
{
    if (index >= numEntries)
        return false;

    const auto& entry = entries[index];
    const auto& parameter = *entry.parameter;

    std::memset (&info, 0, sizeof (info));
    info.id = entry.id;
    // May come back in value events, where entryForEvent uses it to skip the search by id.
    info.cookie = const_cast<Entry*> (&entry);
    if (parameter.isAutomatable())
        info.flags |= CLAP_PARAM_IS_AUTOMATABLE;
    if (isStepped (parameter))
        info.flags |= CLAP_PARAM_IS_STEPPED;

    copyText (parameter.getName (CLAP_NAME_SIZE - 1), info.name, sizeof (info.name));
    // The limits are the converted ends of the normalised scale: a ranged parameter from 20 to
    // 20000 reports those two, one without a range reports 0 and 1.
    info.min_value = toPlain (entry, 0.0f);
    info.max_value = toPlain (entry, 1.0f);
    info.default_value = toPlain (entry, parameter.getDefaultValue());
    return true;
}

bool ClapParameters::getValue (clap_id id, double& value) const
{
    const auto* entry = find (id);
    if (entry == nullptr)
        return false;
    value = toPlain (*entry, entry->parameter->getValue());
    return true;
}

bool ClapParameters::valueToText (clap_id id, double value, char* display, uint32_t size) const
{
    const auto* entry = find (id);
    if (entry == nullptr || display == nullptr || size == 0 || ! std::isfinite (value))
        return false;
    copyText (entry->parameter->getText (toNormalised (*entry, value), (int) size - 1), display, size);
    return true;
}

bool ClapParameters::textToValue (clap_id id, const char* display, double& value) const
{
    const auto* entry = find (id);
    if (entry == nullptr || display == nullptr)
        return false;
    value = toPlain (*entry, entry->parameter->getValueForText (juce::String::fromUTF8 (display)));
    return true;
}

bool ClapParameters::applyHostEvent (const clap_event_header_t& header)
{
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID || header.type != CLAP_EVENT_PARAM_VALUE
        || header.size < sizeof (clap_event_param_value_t))
        return false;

    const auto& event = reinterpret_cast<const clap_event_param_value_t&> (header);
    auto* entry = entryForEvent (event);
    // A NaN leaves the value as it is; infinities clamp to the ends like any other value outside.
    if (entry == nullptr || std::isnan (event.value))
        return true;

    // Recorded first, so the listener recognises the host's own value and does not echo it.
    const auto normalised = toNormalised (*entry, event.value);
    entry->knownToHost.store (normalised);
    entry->parameter->setValue (normalised);
    // setValue alone does not notify listeners, so the rest of the plug-in hears of the host's
    // value through this call.
    entry->parameter->sendValueChangedMessageToListeners (normalised);
    return true;
}

void ClapParameters::pushChanges (const clap_output_events_t& out)
{
    // Lowered before the scan: a change arriving meanwhile raises it again and is picked up by
    // this scan or the next call.
    if (! anyPending.exchange (false, std::memory_order_acq_rel))
        return;

    for (size_t i = 0; i < numEntries; ++i)
    {
        auto& entry = entries[i];
        auto bits = entry.pending.exchange (0, std::memory_order_acquire);
        if (bits != 0 && ! pushEntry (entry, bits, out))
        {
            // The host's list is full: keep what is left for the next call.
            keepForNextCall (entry, bits);
            anyPending.store (true, std::memory_order_release);
            return;
        }
    }
}

// Merges the undone bits into whatever has been collected since. Say bits 5 (value, end) are left
// and 10 (begin, open after) has arrived: the result is 7 for the events plus 8 from the newer
// side, 15, so the next call ends the gesture and opens another.
void ClapParameters::keepForNextCall (Entry& entry, uint32_t bits)
{
    // Gestures collected since are newer than ours and say how the plug-in's gesture stands now.
    auto current = entry.pending.load (std::memory_order_relaxed);
    for (;;)
    {
        const auto newer = (current & (gestureBegan | gestureEnded)) != 0;
        const auto merged = ((current | bits) & ~gestureOpenAfter) | ((newer ? current : bits) & gestureOpenAfter);
        if (entry.pending.compare_exchange_weak (current, merged, std::memory_order_release, std::memory_order_relaxed))
            return;
    }
}

// Every value goes inside a gesture when the plug-in made one; an end and a new begin collected
// together close the host's gesture and open the next. Steps done are cleared from bits, so that
// a full list leaves only the rest for the next call.
bool ClapParameters::pushEntry (Entry& entry, uint32_t& bits, const clap_output_events_t& out)
{
    auto header = [] (uint16_t type, uint32_t size)
    {
        clap_event_header_t h {};
        h.size = size;
        h.time = 0;
        h.space_id = CLAP_CORE_EVENT_SPACE_ID;
        h.type = type;
        return h;
    };

    auto pushGesture = [&] (uint16_t type)
    {
        clap_event_param_gesture_t gesture {};
        gesture.header = header (type, sizeof (gesture));
        gesture.param_id = entry.id;
        return out.try_push (&out, &gesture.header);
    };

    // Settled before any bit is cleared; with no begin or end among the bits, the gesture stays as
    // the host knows it.
    const auto openAfter = (bits & (gestureBegan | gestureEnded)) != 0 ? (bits & gestureOpenAfter) != 0 : entry.gestureOpen;
    // For a closed gesture, bits 7 send begin, value and end. For an open one, bits 14 skip this
    // begin, send the end and then reopen below.
    if ((bits & gestureBegan) != 0 && ! entry.gestureOpen)
    {
        if (! pushGesture (CLAP_EVENT_PARAM_GESTURE_BEGIN))
            return false;
        entry.gestureOpen = true;
    }
    bits &= ~gestureBegan;

    if ((bits & valueChanged) != 0)
    {
        clap_event_param_value_t value {};
        value.header = header (CLAP_EVENT_PARAM_VALUE, sizeof (value));
        value.param_id = entry.id;
        value.cookie = &entry;
        value.note_id = -1;
        value.port_index = -1;
        value.channel = -1;
        value.key = -1;
        // Read at the moment of sending, so several changes since the last call reach the host as
        // one event with the latest value.
        value.value = toPlain (entry, entry.pendingValue.load (std::memory_order_acquire));
        if (! out.try_push (&out, &value.header))
            return false;
        bits &= ~valueChanged;
    }

    if ((bits & gestureEnded) != 0 && entry.gestureOpen)
    {
        if (! pushGesture (CLAP_EVENT_PARAM_GESTURE_END))
            return false;
        entry.gestureOpen = false;
    }

    // If the end went out but this begin does not, the end bit stays set; gestureOpen is false by
    // then, so the next call skips the end and retries the begin.
    if (openAfter && ! entry.gestureOpen)
    {
        if (! pushGesture (CLAP_EVENT_PARAM_GESTURE_BEGIN))
            return false;
        entry.gestureOpen = true;
    }
    return true;
}

ClapParameters::ScopedSilentChanges::ScopedSilentChanges (ClapParameters& p)
    : owner (p)
{
    before.reserve (owner.numEntries);
    for (size_t i = 0; i < owner.numEntries; ++i)
        before.push_back (owner.entries[i].parameter->getValue());
    // One thread id is stored, so at most one such scope can be in force at a time.
    owner.silentThread.store (std::this_thread::get_id());
}

ClapParameters::ScopedSilentChanges::~ScopedSilentChanges()
{
    // A default id matches no running thread, so collecting resumes.
    owner.silentThread.store (std::thread::id());
}

bool ClapParameters::ScopedSilentChanges::valuesChanged() const
{
    // Compared at the end: a restore may pass a parameter through other values on its way back.
    for (size_t i = 0; i < owner.numEntries; ++i)
        if (owner.entries[i].parameter->getValue() != before[i])
            return true;
    return false;
}

void ClapParameters::parameterValueChanged (int parameterIndex, float newValue)
{
    // knownToHost is updated even when the change is then silenced, since the host reads the
    // restored values by rescanning. An equal value ends here, which covers the echo of a host
    // event.
    auto* entry = entryAt (parameterIndex);
    if (entry == nullptr || entry->knownToHost.exchange (newValue) == newValue)
        return;
    if (changesSilencedOnThisThread())
        return;

    // Stored before the bit is raised: whoever takes valueChanged through the acquiring exchange
    // also sees this value or a later one.
    entry->pendingValue.store (newValue, std::memory_order_release);
    markPending (*entry, valueChanged);
}

void ClapParameters::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    auto* entry = entryAt (parameterIndex);
    if (entry == nullptr || changesSilencedOnThisThread())
        return;
    if (gestureIsStarting)
        markPending (*entry, gestureBegan | gestureOpenAfter);
    else
        markPending (*entry, gestureEnded, gestureOpenAfter);
}

void ClapParameters::markPending (Entry& entry, uint32_t bits, uint32_t cleared)
{
    auto current = entry.pending.load (std::memory_order_relaxed);
    while (! entry.pending.compare_exchange_weak (current, (current & ~cleared) | bits, std::memory_order_release, std::memory_order_relaxed))
    {
    }
    // Only a change that finds anyPending lowered calls out, so a burst asks for one flush.
    if (! anyPending.exchange (true, std::memory_order_acq_rel) && onChangesPending)
        onChangesPending();
}

const ClapParameters::Entry* ClapParameters::find (clap_id id) const noexcept
{
    // Indices start at 0, so the pair with -1 sorts before the entry with this id and lower_bound
    // lands on it.
    const auto it = std::lower_bound (idToIndex.begin(), idToIndex.end(), std::make_pair (id, -1));
    if (it == idToIndex.end() || it->first != id)
        return nullptr;
    return &entries[(size_t) it->second];
}

ClapParameters::Entry* ClapParameters::entryForEvent (const clap_event_param_value_t& event) noexcept
{
    // The cookie is ours when the host passes one back; checked, since it costs nothing.
    const auto offset = reinterpret_cast<uintptr_t> (event.cookie) - reinterpret_cast<uintptr_t> (entries.get());
    // The subtraction is unsigned, so a cookie below the array, null included, gives a huge offset
    // and fails here. The id must match too, else the search by id decides.
    if (offset < numEntries * sizeof (Entry) && offset % sizeof (Entry) == 0)
        if (auto& entry = entries[offset / sizeof (Entry)]; entry.id == event.param_id)
            return &entry;
    return const_cast<Entry*> (find (event.param_id));
}

ClapParameters::Entry* ClapParameters::entryAt (int parameterIndex) noexcept
{
    if (parameterIndex < 0 || (size_t) parameterIndex >= numEntries)
        return nullptr;
    return &entries[(size_t) parameterIndex];
}

double ClapParameters::toPlain (const Entry& entry, float normalised)
{
    return entry.ranged != nullptr ? (double) entry.ranged->convertFrom0to1 (normalised) : (double) normalised;
}

float ClapParameters::toNormalised (const Entry& entry, double plain)
{
    return entry.ranged != nullptr ? entry.ranged->convertTo0to1 ((float) plain) : juce::jlimit (0.0f, 1.0f, (float) plain);
}
} // namespace zu
