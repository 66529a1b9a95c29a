#pragma once

#include <atomic>
#include <cstddef>

namespace zu::dsp
{
// A span of address space reserved once and committed (backed against the system's commit limit)
// only as far as it is used. Linux maps it PROT_NONE and opens chunks read-write; Windows
// reserves with VirtualAlloc and commits chunks. Not for the audio thread: every call but data()
// and committedBytes() may enter the kernel.
class ReservedMemory
{
public:
    // Commits and decommits move in steps of this many bytes.
    static constexpr size_t chunkBytes = (size_t) 256 * 1024;

    ReservedMemory() = default;
    ~ReservedMemory();

    // Releases what was held and reserves bytes (rounded up to a chunk); nothing is committed.
    bool reserve (size_t bytes);
    void release() noexcept;

    // Makes the first bytes (rounded up to a chunk, at most the reservation) readable and
    // writable, zeroed. With touch the new pages are written here, so the audio thread takes
    // no page fault on them later; only for pages nothing else writes yet. False when the
    // system refuses: what was committed before stays.
    bool commitUpTo (size_t bytes, bool touch = false);
    // Gives back everything past the first bytes (rounded up to a chunk).
    void decommitFrom (size_t bytes) noexcept;

    void* data() const noexcept { return base; }
    size_t reservedBytes() const noexcept { return reserved; }
    size_t committedBytes() const noexcept { return committed.load (std::memory_order_acquire); }

    // What every reservation in the process holds committed, in bytes.
    static size_t totalCommittedBytes() noexcept;
    // Test seam: commits that would take the process's total beyond this fail as if the system
    // were out of memory. SIZE_MAX (the default) turns it off.
    static void setCommitLimitForTesting (size_t totalBytes) noexcept;

    ReservedMemory (const ReservedMemory&) = delete;
    ReservedMemory& operator= (const ReservedMemory&) = delete;

private:
    void* base = nullptr;
    size_t reserved = 0;
    std::atomic<size_t> committed { 0 };
};
} // namespace zu::dsp
