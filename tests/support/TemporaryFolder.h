#pragma once

#include <juce_core/juce_core.h>

#include <random>

namespace zu::test
{
// A folder under parent that no other test program started at the same moment picks too (ctest runs
// them side by side; getNonexistentChildFile alone hands them all the same first name).
inline juce::File uniqueTemporaryFolder (const juce::File& parent, const juce::String& stem)
{
    std::random_device device;
    const auto tag = ((juce::uint64) device() << 32) | (juce::uint64) device();
    return parent.getNonexistentChildFile (stem + "-" + juce::String::toHexString ((juce::int64) tag), "", false);
}

inline juce::File uniqueTemporaryFolder (const juce::String& stem)
{
    return uniqueTemporaryFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), stem);
}

// A new folder for one test's files, deleted with everything in it when the test ends.
class TemporaryFolder
{
public:
    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }

private:
    juce::TemporaryFile holder;
    juce::File folder = holder.getFile();
};
} // namespace zu::test
