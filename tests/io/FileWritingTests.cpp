/*
 * Runs the file writers and the capped reader against a real temporary folder. On Linux a table of
 * payloads goes through the writers while a process-wide file size limit cuts the writes short; a
 * writer must then return false, keep the old file and leave no strays. The other tests cover
 * replacing and emptying a file, refusing a folder as target, and reading with a size cap. The
 * fixture's folder belongs to one test, so counting its children is enough to find leftovers.
 */
#include <gtest/gtest.h>

#include "dsp/loopers/WavRecordingWriter.h"
#include "io/FileReading.h"
#include "io/FileWriting.h"
#include "support/TemporaryFolder.h"

#include <functional>

#if JUCE_LINUX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace
{
struct FileWritingTest : ::testing::Test
{
    zu::test::TemporaryFolder temporary;
    // Refers into the member above, which must stay declared first because members are initialised
    // in that order.
    const juce::File& folder = temporary.get();

    // Hidden ones too: that is where temporary files go.
    int filesInFolder() const { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"); }
};

#if JUCE_LINUX
// For the tests of cut-short writes, which need a file size limit of the process.
juce::MemoryBlock patternBytes (size_t size, int seed)
{
    juce::MemoryBlock block (size);
    auto* bytes = static_cast<char*> (block.getData());
    // Counts in steps of 7, which shares no factor with 26, so 26 different letters pass before a
    // repeat. With seed 1 the bytes start with 'b' (1) and 'i' (8). Letters take one byte each in
    // UTF-8, so the text form has the same size.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (char) ('a' + (int) ((i * 7 + (size_t) seed) % 26));
    return block;
}

juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock data;
    // A failed load leaves the block empty, so the comparison with the old bytes fails.
    file.loadFileAsData (data);
    return data;
}

// A disk that fills at the given size, for this process: a write past it is cut short (EFBIG),
// as a full disk cuts it with ENOSPC, and the signal that would end the process is ignored.
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &saved);
        previous = std::signal (SIGXFSZ, SIG_IGN);
        // Lowers only the soft limit. An unprivileged process cannot raise a lowered hard limit
        // again, and the destructor has to.
        const rlimit limited { bytes, saved.rlim_max };
        ::setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &saved);
        // Comes last, so no write can meet the low limit with the default action back in place.
        std::signal (SIGXFSZ, previous);
    }

private:
    rlimit saved {};
    void (*previous) (int) = nullptr;
};

// The payload size sets the limits in the test, so it must not exceed what write puts on disk. The
// recording counts 3 bytes for each of 2 x 48000 samples; its header comes on top.
struct Writer
{
    const char* name;
    size_t bytes;
    std::function<bool (const juce::File&)> write;
};

// Small texts stay in the stream's buffer until the flush, whose short write JUCE does not report.
const Writer writers[] = {
    { "theme text", 915, [] (const juce::File& f)
      { return zu::writeFileSafely (f, patternBytes (915, 1).toString()); } },
    { "settings text", 9000, [] (const juce::File& f)
      { return zu::writeFileSafely (f, patternBytes (9000, 2).toString()); } },
    { "preset bytes", 31 * 1024, [] (const juce::File& f)
      { return zu::writeFileSafely (f, patternBytes (31 * 1024, 4)); } },
    { "WAV recording", 6 * 48000, [] (const juce::File& f)
      {
          juce::AudioBuffer<float> audio (2, 48000);
          for (int i = 0; i < 48000; ++i)
          {
              audio.setSample (0, i, 0.5f * std::sin (0.01f * (float) i));
              audio.setSample (1, i, 0.25f);
          }
          return zu::writeWavRecording (f, audio, 48000.0);
      } },
};
#endif
} // namespace

#if JUCE_LINUX
TEST_F (FileWritingTest, FullDiskLeavesTheOldFileAndReportsTheFailure)
{
    for (const auto& writer : writers)
    {
        // For 915 bytes the limits are 0, 228, 457 and 914, so the last case lacks a single byte.
        for (const auto room : { (rlim_t) 0, (rlim_t) (writer.bytes / 4), (rlim_t) (writer.bytes / 2), (rlim_t) (writer.bytes - 1) })
        {
            SCOPED_TRACE (testing::Message() << writer.name << ", disk full at " << room << " bytes");
            const auto target = folder.getChildFile ("target");
            const auto old = patternBytes (915, 3);
            ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));
            const auto fresh = folder.getChildFile ("fresh");
            bool replaced = true, created = true;
            {
                // Confined to the two writes, as the limit would also cut other files of the
                // process, such as a test log.
                FileSizeLimit full (room);
                replaced = writer.write (target);
                created = writer.write (fresh);
            }
            EXPECT_FALSE (replaced);
            EXPECT_EQ (contentOf (target), old) << "the old file is untouched";
            EXPECT_FALSE (created);
            EXPECT_FALSE (fresh.exists()) << "no truncated new file";
            EXPECT_EQ (filesInFolder(), 1) << "no temporary file left behind";
        }

        SCOPED_TRACE (writer.name);
        const auto target = folder.getChildFile ("target");
        // Without the limit the same writer succeeds, so the failures above came from the limit.
        ASSERT_TRUE (writer.write (target));
        EXPECT_GE (target.getSize(), (juce::int64) writer.bytes);
        EXPECT_TRUE (target.deleteFile());
    }
}
#endif

TEST_F (FileWritingTest, WritesReplaceWholeAndNeverAFolder)
{
    const auto target = folder.getChildFile ("t.txt");
    ASSERT_TRUE (zu::writeFileSafely (target, juce::String ("first, longer content")));
    ASSERT_TRUE (zu::writeFileSafely (target, juce::String (juce::CharPointer_UTF8 ("zweite \xc3\xa4"))));
    EXPECT_EQ (target.loadFileAsString(), juce::String (juce::CharPointer_UTF8 ("zweite \xc3\xa4")));
    // Seven ASCII bytes and two for the last letter; a byte-order mark would make it 12.
    EXPECT_EQ (target.getSize(), 9) << "UTF-8 without a byte-order mark";
    ASSERT_TRUE (zu::writeFileSafely (target, juce::MemoryBlock()));
    EXPECT_EQ (target.getSize(), 0);

    const auto sub = folder.getChildFile ("sub");
    ASSERT_TRUE (sub.getChildFile ("keep").create().wasOk());
    EXPECT_FALSE (zu::writeFileSafely (sub, juce::String ("x")));
    EXPECT_TRUE (sub.getChildFile ("keep").existsAsFile());
}

TEST_F (FileWritingTest, ReadsTakeRegularFilesUpToTheirCapOnly)
{
    const auto small = folder.getChildFile ("small");
    ASSERT_TRUE (small.replaceWithText ("12345"));
    juce::MemoryBlock data;
    EXPECT_TRUE (zu::readRegularFile (small, 5, data).wasOk());
    EXPECT_EQ (data.toString(), "12345");
    EXPECT_TRUE (zu::readRegularFile (small, 4, data).failed());
    // The block still held five bytes from the first read, so a failed read has to empty it.
    EXPECT_EQ (data.getSize(), 0u);
    EXPECT_TRUE (zu::readRegularFile (folder.getChildFile ("missing"), 100, data).failed());
    EXPECT_TRUE (zu::readRegularFile (folder, 100, data).failed());

#if ! JUCE_WINDOWS
    // A pipe would block the reader for good and /dev/zero never ends.
    const auto pipe = folder.getChildFile ("pipe.velmoric2preset");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = folder.getChildFile ("zero.velmoric2preset");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zero, true));
    for (const auto& special : { pipe, zero })
    {
        EXPECT_FALSE (zu::isRegularFile (special)) << special.getFileName();
        EXPECT_TRUE (zu::readRegularFile (special, 1 << 20, data).failed()) << special.getFileName();
    }
    EXPECT_TRUE (zu::isRegularFile (small));
#endif
}
