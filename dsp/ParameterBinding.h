#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/ModulatedParameter.h"

#include <span>
#include <vector>

namespace zu::dsp
{
// The listener bookkeeping an effect keeps for its parameters: the tree and ID prefix it is bound
// to, the full IDs built from its table of suffixes, and its listener registrations for them.
class ParameterBinding
{
public:
    explicit ParameterBinding (juce::AudioProcessorValueTreeState::Listener& owner) noexcept;

    // Leaves the previous tree first; true when there is a tree to bind to.
    bool attach (juce::AudioProcessorValueTreeState* newTree, const juce::String& newPrefix);
    void detach();

    // The IDs become prefix + suffix, in the table's order.
    void setSuffixes (std::span<const char* const> suffixes);

    template <typename Table, typename SuffixOf>
    void setSuffixes (const Table& table, SuffixOf suffixOf)
    {
        ids.clear();
        for (const auto& entry : table)
            ids.push_back (prefix + suffixOf (entry));
    }

    void addListeners();

    // Calls store (index, value) with the current value of every ID the tree holds.
    template <typename Store>
    void readValues (Store&& store) const
    {
        for (size_t i = 0; i < ids.size(); ++i)
            if (auto* raw = tree->getRawParameterValue (ids[i]))
                store (i, raw->load());
    }

    // Gives each value the current value and range of the ID at its own index, where the tree holds it.
    void bindModulated (std::span<ModulatedParameter* const> values) const;

    std::atomic<float>* getRawValue (size_t index) const { return tree->getRawParameterValue (ids[index]); }

    // Compares in place, so listeners on the audio thread can use it: -1 for an ID not bound here.
    int indexOf (const juce::String& parameterID) const noexcept;

    juce::AudioProcessorValueTreeState* getTree() const noexcept { return tree; }
    const juce::String& getPrefix() const noexcept { return prefix; }
    const juce::String& getID (size_t index) const noexcept { return ids[index]; }
    const std::vector<juce::String>& getIDs() const noexcept { return ids; }

private:
    juce::AudioProcessorValueTreeState::Listener& listener;
    juce::AudioProcessorValueTreeState* tree = nullptr;
    juce::String prefix;
    std::vector<juce::String> ids;
};
} // namespace zu::dsp
