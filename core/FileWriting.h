#pragma once

#include <juce_core/juce_core.h>

namespace zu
{
// Writes the whole file beside the old one and then moves it over, so a failed write never
// destroys what was there. Text is written as UTF-8 without a byte-order mark.
bool writeFileSafely (const juce::File& target, const juce::String& text);
bool writeFileSafely (const juce::File& target, const juce::MemoryBlock& data);
} // namespace zu
