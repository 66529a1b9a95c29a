#pragma once

#include <juce_core/juce_core.h>

namespace zu
{
// True only for an existing regular file (links followed): a named pipe would block the reader
// for good and a device node such as /dev/zero never ends.
bool isRegularFile (const juce::File& file);

// Reads a whole regular file of at most maxBytes. The cap holds during the read as well, so a
// file that grows while it is read is refused instead of filling memory.
juce::Result readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data);
} // namespace zu
