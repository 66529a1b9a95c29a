/*
 * Turns a prefix and a table of suffixes into full parameter IDs, and keeps one listener
 * registered for those the tree holds. ids and present are parallel lists filled by setIDs, and
 * the row index is shared by the other methods. setIDs must run after attach and before
 * addListeners.
 */
#include "dsp/ParameterBinding.h"

namespace zu::dsp
{
ParameterBinding::ParameterBinding (juce::AudioProcessorValueTreeState::Listener& owner) noexcept
    : listener (owner)
{
}

bool ParameterBinding::attach (juce::AudioProcessorValueTreeState* newTree, const juce::String& newPrefix)
{
    // Must come first: removing the listeners needs the old tree pointer.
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

void ParameterBinding::setIDs (size_t count, const std::function<const char*(size_t)>& suffixAt)
{
    ids.clear();
    present.clear();
    juce::StringArray missing;

    for (size_t i = 0; i < count; ++i)
    {
        ids.push_back (prefix + suffixAt (i));
        // With no tree every row is recorded as missing, and the two lists stay equally long.
        present.push_back (tree != nullptr && tree->getParameter (ids.back()) != nullptr);
        if (! present.back())
            missing.add (ids.back());
    }

    // A missing ID is a fault of the table or the layout, never of the user's data.
    jassert (missing.isEmpty());
    result = missing.isEmpty() ? juce::Result::ok()
                               : juce::Result::fail ("Parameters missing from the layout: " + missing.joinIntoString (", "));
}

void ParameterBinding::addListeners()
{
    for (size_t i = 0; i < ids.size(); ++i)
        if (isBound (i))
            tree->addParameterListener (ids[i], &listener);
}

std::atomic<float>* ParameterBinding::getRawValue (size_t index) const noexcept
{
    // ids and present survive detach, so a bound row alone does not prove there is a tree.
    return tree != nullptr && isBound (index) ? tree->getRawParameterValue (ids[index]) : nullptr;
}

int ParameterBinding::indexOf (const juce::String& parameterID) const noexcept
{
    for (size_t i = 0; i < ids.size(); ++i)
        if (parameterID == ids[i])
            return (int) i;
    return -1;
}
} // namespace zu::dsp
