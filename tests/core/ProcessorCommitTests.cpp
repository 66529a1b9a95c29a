#include "support/ProcFields.h"
#include "support/ProcessorDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace
{
constexpr double commitMegabyte = 1024.0 * 1024.0;

// What this process holds committed, in bytes. Linux: the mappings the kernel charges against
// the commit limit (VmFlags "ac"), which is this process's share of Committed_AS and free of
// what other programs on the machine do meanwhile. Windows: the committed private regions.
double processCommittedBytes()
{
#if defined(_WIN32)
    double total = 0.0;
    MEMORY_BASIC_INFORMATION info {};
    const char* address = nullptr;
    while (VirtualQuery (address, &info, sizeof (info)) == sizeof (info))
    {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE)
            total += (double) info.RegionSize;
        address = static_cast<const char*> (info.BaseAddress) + info.RegionSize;
    }
    return total;
#else
    std::ifstream smaps ("/proc/self/smaps");
    std::string line;
    double total = 0.0, size = 0.0;
    while (std::getline (smaps, line))
    {
        std::istringstream fields (line);
        std::string key;
        fields >> key;
        if (key == "Size:")
            fields >> size;
        else if (key == "VmFlags:")
        {
            for (std::string flag; fields >> flag;)
                if (flag == "ac")
                    total += size * 1024.0;
        }
    }
    return total;
#endif
}

// The system's Committed_AS in bytes (Linux), or 0; shown beside the process's own figure.
double systemCommittedBytes()
{
    return std::max (zu::test::procFieldBytes ("/proc/meminfo", "Committed_AS:"), 0.0);
}
} // namespace

// Sixteen processors prepared side by side, each run for a few blocks, must each commit little
// more than a processor needs without its recording buffers: a 999-second buffer committed at
// prepare would be about 3 GB per instance at 48 kHz, four times that at 192 kHz.
TEST (ProcessorCommit, SixteenIdleInstancesCommitLittleBeyondTheirOwnNeeds)
{
    constexpr int instances = 16;
    // Measured: 68 MB per instance at 48 kHz and 111 MB at 192 kHz, of which the eight idle
    // recording buffers take 48 MB; so a processor needs about 20 and 63 MB of its own. The bound
    // leaves room above that, and the 64 MB the recording buffers may take come on top. Zeroed
    // 999-second buffers measured 2927 MB per instance here at 48 kHz.
    constexpr double ownNeedsMB = 128.0, recordingAllowanceMB = 64.0;
    for (const double rate : { 48000.0, 192000.0 })
    {
        const double before = processCommittedBytes();
        const double systemBefore = systemCommittedBytes();
        {
            std::vector<std::unique_ptr<zu::test::ProcessorDriver>> processors;
            for (int i = 0; i < instances; ++i)
            {
                processors.push_back (std::make_unique<zu::test::ProcessorDriver> (2, rate, 512));
                for (int block = 0; block < 4; ++block)
                    processors.back()->process (512, [] (int, int64_t n)
                                                { return 0.25f * std::sin (0.01f * (float) n); });
            }
            const double perInstanceMB = (processCommittedBytes() - before) / instances / commitMegabyte;
            const double systemPerInstanceMB = (systemCommittedBytes() - systemBefore) / instances / commitMegabyte;
            std::printf ("[ commit   ] %.0f Hz: %.1f MB per instance (process), %.1f MB (Committed_AS)\n", rate, perInstanceMB, systemPerInstanceMB);
            EXPECT_LE (perInstanceMB, ownNeedsMB + recordingAllowanceMB) << "at " << rate << " Hz";
        }
    }
}
