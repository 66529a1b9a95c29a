#include "core/FileWriting.h"

namespace zu
{
namespace
{
bool writeThroughTemporary (const juce::File& target, const void* data, size_t size)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.write (data, size))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

bool writeFileSafely (const juce::File& target, const juce::String& text)
{
    const auto utf8 = text.toRawUTF8();
    return writeThroughTemporary (target, utf8, std::strlen (utf8));
}

bool writeFileSafely (const juce::File& target, const juce::MemoryBlock& data)
{
    return writeThroughTemporary (target, data.getData(), data.getSize());
}
} // namespace zu
