#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/ModulatedParameter.h"
#include "dsp/SmoothedModulatedParameter.h"

#include <span>
#include <vector>

namespace zu::dsp
{
// Where a value handed to an effect comes from: the tree's current value while binding, or a
// change (a listener call, or a replay of every value after a state load).
enum class ValueSource
{
    binding,
    change
};

// One row of an effect's parameter table. A row with a modulated value is attached to the tree
// (range and modulation); its value goes to apply when set, else to the value's base.
template <typename Effect>
struct ParameterEntry
{
    const char* suffix;
    ModulatedParameter* (*modulated) (Effect&) = nullptr;
    void (*apply) (Effect&, float value, ValueSource source) = nullptr;
};

inline ModulatedParameter* modulatedOf (ModulatedParameter& value) noexcept { return &value; }
inline ModulatedParameter* modulatedOf (SmoothedModulatedParameter& value) noexcept { return &value.parameter; }

// A row whose value is the base of a modulated member (a ModulatedParameter or a smoothed one).
template <typename Effect, auto member>
constexpr ParameterEntry<Effect> modulatedEntry (const char* suffix,
                                                 void (*apply) (Effect&, float, ValueSource) = nullptr)
{
    return { suffix, [] (Effect& effect)
             { return modulatedOf (effect.*member); },
             apply };
}

// A row that only stores: apply receives every value.
template <typename Effect>
constexpr ParameterEntry<Effect> storedEntry (const char* suffix, void (*apply) (Effect&, float, ValueSource))
{
    return { suffix, nullptr, apply };
}

// The usual enable switch: on above one half.
template <typename Effect>
constexpr ParameterEntry<Effect> enableEntry (const char* suffix)
{
    return storedEntry<Effect> (suffix, [] (Effect& effect, float value, ValueSource)
                                { effect.enableCrossfade.enabled = value > 0.5f; });
}

// Two tables as one, in order, for effects that share part of their rows.
template <typename Entry, size_t first, size_t second>
constexpr std::array<Entry, first + second> joinTables (const std::array<Entry, first>& a, const std::array<Entry, second>& b)
{
    std::array<Entry, first + second> joined {};
    for (size_t i = 0; i < first; ++i)
        joined[i] = a[i];
    for (size_t i = 0; i < second; ++i)
        joined[first + i] = b[i];
    return joined;
}

// An effect's link to the parameter tree: its IDs (prefix + each row's suffix), its listener
// registrations for them, and the delivery of values to its table's rows. An ID the tree does not
// hold fails loudly: an assertion in debug builds and an error result in every build.
class ParameterBinding
{
public:
    explicit ParameterBinding (juce::AudioProcessorValueTreeState::Listener& owner) noexcept;

    // Leaves the previous tree first; true when there is a tree to bind to.
    bool attach (juce::AudioProcessorValueTreeState* newTree, const juce::String& newPrefix);
    void detach();

    // Listens to every row's ID, attaches the modulated values, then hands each row its current
    // value (ValueSource::binding), in table order. Rows whose ID is missing are skipped.
    template <typename Effect>
    juce::Result bind (Effect& effect, std::span<const ParameterEntry<Effect>> table)
    {
        setIDs (table.size(), [&table] (size_t i)
                { return table[i].suffix; });
        addListeners();

        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].modulated != nullptr && isBound (i))
                table[i].modulated (effect)->attach (tree, ids[i]);

        deliverAll (effect, table, ValueSource::binding);
        return result;
    }

    // Hands every row its current value again as a change, in table order.
    template <typename Effect>
    void deliverAll (Effect& effect, std::span<const ParameterEntry<Effect>> table, ValueSource source) const
    {
        for (size_t i = 0; i < table.size() && i < ids.size(); ++i)
            if (auto* raw = getRawValue (i))
                deliver (effect, table[i], raw->load(), source);
    }

    // The listener's half: false when the ID is not one of this binding's.
    template <typename Effect>
    bool deliverChange (Effect& effect, std::span<const ParameterEntry<Effect>> table, const juce::String& parameterID, float value) const noexcept
    {
        const auto index = indexOf (parameterID);
        if (index < 0 || (size_t) index >= table.size())
            return false;
        deliver (effect, table[(size_t) index], value, ValueSource::change);
        return true;
    }

    // The tree's value of a row's ID, or null when the tree does not hold it.
    std::atomic<float>* getRawValue (size_t index) const noexcept;

    // Compares in place, so listeners on the audio thread can use it: -1 for an ID not bound here.
    int indexOf (const juce::String& parameterID) const noexcept;

    juce::AudioProcessorValueTreeState* getTree() const noexcept { return tree; }
    const juce::String& getPrefix() const noexcept { return prefix; }
    const std::vector<juce::String>& getIDs() const noexcept { return ids; }

    // The outcome of the last bind: an error naming every ID the tree does not hold.
    const juce::Result& getResult() const noexcept { return result; }

private:
    template <typename Effect>
    static void deliver (Effect& effect, const ParameterEntry<Effect>& entry, float value, ValueSource source) noexcept
    {
        if (entry.apply != nullptr)
            entry.apply (effect, value, source);
        else if (entry.modulated != nullptr)
            entry.modulated (effect)->baseValue = value;
    }

    void setIDs (size_t count, const std::function<const char*(size_t)>& suffixAt);
    void addListeners();
    bool isBound (size_t index) const noexcept { return index < present.size() && present[index]; }

    juce::AudioProcessorValueTreeState::Listener& listener;
    juce::AudioProcessorValueTreeState* tree = nullptr;
    juce::String prefix;
    std::vector<juce::String> ids;
    std::vector<bool> present;
    juce::Result result = juce::Result::ok();
};
} // namespace zu::dsp
