#include "io/FileReading.h"

#include <sys/stat.h>

namespace zu
{
bool isRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return false;
#if JUCE_WINDOWS
    // The wide form: the narrow one reads the path in the ANSI code page, not UTF-8.
    struct _stat64 info
    {
    };
    return ::_wstat64 (path.toWideCharPointer(), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat info
    {
    };
    return ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
}

juce::Result readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data)
{
    data.reset();
    if (! isRegularFile (file))
        return juce::Result::fail ("not a regular file: " + file.getFullPathName());
    if (file.getSize() > maxBytes)
        return juce::Result::fail ("file too large: " + file.getFullPathName());

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return juce::Result::fail ("cannot open: " + file.getFullPathName());

    // One byte beyond the cap tells a file that grew since its size was taken.
    juce::int64 copied = 0;
    {
        juce::MemoryOutputStream out (data, false);
        copied = out.writeFromInputStream (in, maxBytes + 1);
    }
    if (copied > maxBytes)
    {
        data.reset();
        return juce::Result::fail ("file too large: " + file.getFullPathName());
    }
    return juce::Result::ok();
}
} // namespace zu
