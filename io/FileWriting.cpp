/*
 * Replaces a file only after its new content has passed every check. The callback writes through a
 * WrittenExtentStream into a temporary file, whose size and sync are verified once it is closed,
 * and the swap comes last. The text and memory block overloads both go through the callback form.
 */
#include "io/FileWriting.h"

#if JUCE_WINDOWS
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zu
{
namespace
{
    // Remembers how far into the file the content reached, to compare with the size on disk.
    class WrittenExtentStream : public ForwardingOutputStream
    {
    public:
        explicit WrittenExtentStream (juce::OutputStream& destination)
            : ForwardingOutputStream (destination) {}

        bool write (const void* data, size_t numBytes) override
        {
            const auto start = getPosition();
            if (! ForwardingOutputStream::write (data, numBytes))
            {
                // Stays set, so the file is refused even if the callback ignores the failure and
                // returns true.
                failed = true;
                return false;
            }
            // A writer may seek back to patch a header: after 1044 bytes, rewriting the first 44
            // leaves the extent at 1044.
            extent = std::max (extent, start + (juce::int64) numBytes);
            return true;
        }

        juce::int64 extent = 0;
        bool failed = false;
    };

    bool syncFileToDisk (const juce::File& file)
    {
#if JUCE_WINDOWS
        const int fd = ::_wopen (file.getFullPathName().toWideCharPointer(), _O_RDWR | _O_BINARY);
        if (fd < 0)
            return false;
        const bool synced = ::_commit (fd) == 0;
        ::_close (fd);
#else
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool synced = ::fsync (fd) == 0;
        ::close (fd);
#endif
        return synced;
    }
} // namespace

bool writeFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    // Replacing a folder would delete it (and what it holds) before the move; refuse it outright.
    if (target.isDirectory())
        return false;

    // Its destructor deletes the temporary file, so the early returns leave none behind.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    juce::int64 extent = 0;
    {
        // This scope closes the stream before the file is measured, synced and moved.
        juce::FileOutputStream file (temporary.getFile());
        if (! file.openedOk())
            return false;
        WrittenExtentStream out (file);
        if (! write (out) || out.failed)
            return false;
        file.flush();
        if (file.getStatus().failed())
            return false;
        extent = out.extent;
    }
    // A callback that writes nothing and returns true passes with 0 == 0 and leaves an empty
    // target.
    if (temporary.getFile().getSize() != extent || ! syncFileToDisk (temporary.getFile()))
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}

bool writeFileSafely (const juce::File& target, const juce::String& text)
{
    // The pointer belongs to text, which outlives the lambda because the write finishes before
    // this returns.
    const auto utf8 = text.toRawUTF8();
    const auto size = std::strlen (utf8);
    return writeFileSafely (target, [utf8, size] (juce::OutputStream& out)
                            { return out.write (utf8, size); });
}

bool writeFileSafely (const juce::File& target, const juce::MemoryBlock& data)
{
    return writeFileSafely (target, [&data] (juce::OutputStream& out)
                            { return out.write (data.getData(), data.getSize()); });
}
} // namespace zu
