#pragma once

#include <juce_core/juce_core.h>

namespace zu::test
{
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
