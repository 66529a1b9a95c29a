#include "dsp/ParameterBinding.h"

namespace zu::dsp
{
ParameterBinding::ParameterBinding (juce::AudioProcessorValueTreeState::Listener& owner) noexcept
    : listener (owner)
{
}

bool ParameterBinding::attach (juce::AudioProcessorValueTreeState* newTree, const juce::String& newPrefix)
{
    detach();
    tree = newTree;
    prefix = newPrefix;
    return tree != nullptr;
}

void ParameterBinding::detach()
{
    if (tree == nullptr)
        return;
    for (const auto& id : ids)
        tree->removeParameterListener (id, &listener);
    tree = nullptr;
}

void ParameterBinding::setSuffixes (std::span<const char* const> suffixes)
{
    setSuffixes (suffixes, [] (const char* suffix) { return suffix; });
}

void ParameterBinding::addListeners()
{
    for (const auto& id : ids)
        tree->addParameterListener (id, &listener);
}

void ParameterBinding::bindModulated (std::span<ModulatedParameter* const> values) const
{
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (auto* raw = getRawValue (i))
        {
            values[i]->baseValue = raw->load();
            values[i]->attach (tree, ids[i]);
        }
    }
}

int ParameterBinding::indexOf (const juce::String& parameterID) const noexcept
{
    for (size_t i = 0; i < ids.size(); ++i)
        if (parameterID == ids[i])
            return (int) i;
    return -1;
}
} // namespace zu::dsp
