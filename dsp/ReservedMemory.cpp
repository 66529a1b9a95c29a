#include "dsp/ReservedMemory.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace zu::dsp
{
namespace
{
    std::atomic<size_t> processCommitted { 0 };
    std::atomic<size_t> commitLimit { std::numeric_limits<size_t>::max() };

    size_t roundUpToChunk (size_t bytes) noexcept
    {
        return (bytes + ReservedMemory::chunkBytes - 1) / ReservedMemory::chunkBytes * ReservedMemory::chunkBytes;
    }

#if defined(_WIN32)
    void* reserveRange (size_t bytes) noexcept
    {
        return VirtualAlloc (nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
    }

    bool commitRange (void* at, size_t bytes) noexcept
    {
        return VirtualAlloc (at, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
    }

    void decommitRange (void* at, size_t bytes) noexcept
    {
        VirtualFree (at, bytes, MEM_DECOMMIT);
    }

    void releaseRange (void* at, size_t) noexcept
    {
        VirtualFree (at, 0, MEM_RELEASE);
    }
#else
    // No MAP_NORESERVE: with it Linux never charges the range, so the commit limit would not
    // guard the recording at all. A PROT_NONE private mapping is not charged until opened.
    void* reserveRange (size_t bytes) noexcept
    {
        void* p = mmap (nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }

    bool commitRange (void* at, size_t bytes) noexcept
    {
        return mprotect (at, bytes, PROT_READ | PROT_WRITE) == 0;
    }

    // Mapping fresh PROT_NONE pages over the range drops both the pages and the commit charge;
    // mprotect alone would keep the pages.
    void decommitRange (void* at, size_t bytes) noexcept
    {
        mmap (at, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    }

    void releaseRange (void* at, size_t bytes) noexcept
    {
        munmap (at, bytes);
    }
#endif
} // namespace

ReservedMemory::~ReservedMemory()
{
    release();
}

bool ReservedMemory::reserve (size_t bytes)
{
    release();
    if (bytes == 0)
        return true;
    const size_t rounded = roundUpToChunk (bytes);
    base = reserveRange (rounded);
    if (base == nullptr)
        return false;
    reserved = rounded;
    return true;
}

void ReservedMemory::release() noexcept
{
    if (base == nullptr)
        return;
    processCommitted -= committed.exchange (0);
    releaseRange (base, reserved);
    base = nullptr;
    reserved = 0;
}

bool ReservedMemory::commitUpTo (size_t bytes, bool touch)
{
    const size_t target = std::min (roundUpToChunk (bytes), reserved);
    // A step at a time, so a system short of memory still gives what it has.
    constexpr size_t step = 4 * chunkBytes;
    for (size_t from = committed.load(); from < target; from = committed.load())
    {
        const size_t grow = std::min (step, target - from);
        if (processCommitted.load() + grow > commitLimit.load())
            return false;
        auto* start = static_cast<char*> (base) + from;
        if (! commitRange (start, grow))
            return false;
        if (touch)
            std::memset (start, 0, grow);
        processCommitted += grow;
        committed.store (from + grow, std::memory_order_release);
    }
    return true;
}

void ReservedMemory::decommitFrom (size_t bytes) noexcept
{
    const size_t keep = std::min (roundUpToChunk (bytes), reserved);
    const size_t from = committed.load();
    if (keep >= from)
        return;
    // Published before the pages go, so a reader of committedBytes() never reaches them.
    committed.store (keep, std::memory_order_release);
    decommitRange (static_cast<char*> (base) + keep, from - keep);
    processCommitted -= from - keep;
}

size_t ReservedMemory::totalCommittedBytes() noexcept
{
    return processCommitted.load();
}

void ReservedMemory::setCommitLimitForTesting (size_t totalBytes) noexcept
{
    commitLimit = totalBytes;
}
} // namespace zu::dsp
