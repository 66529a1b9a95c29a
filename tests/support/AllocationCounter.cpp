/*
 * Replaces the program's global new and delete operators, and with glibc the C allocation
 * functions too, so that heap requests pass through a per-thread tally. The tally moves only while
 * the requesting thread has at least one AllocationCounter alive. Each counter remembers the tally
 * at its construction and reports the growth since then. Requests are tallied before they are
 * attempted, so failed ones count as well, and releases are not tallied.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#ifdef _WIN32
#include <malloc.h>
#endif

// With glibc the C allocator is counted too (libraries such as FFTW allocate with it), by
// definitions that pass on to glibc's own entry points. Sanitizers replace the allocator
// themselves, so their builds count C++ allocations only.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZU_ALLOCATIONS_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZU_ALLOCATIONS_SANITIZED 1
#endif
#if defined(__GLIBC__) && ! defined(ZU_ALLOCATIONS_SANITIZED)
#define ZU_COUNT_C_ALLOCATIONS 1
#include <cerrno>
#else
#define ZU_COUNT_C_ALLOCATIONS 0
#endif

namespace
{
// Never reset: counters work by difference, so an inner one that starts at 3 leaves an outer one
// that started at 0 correct.
thread_local size_t allocations = 0;
// A depth rather than a flag, so that the end of a nested counter does not stop the outer one.
// Being per thread, it needs a counter to be destroyed on the thread that made it.
thread_local int armed = 0;

void countAllocation() noexcept
{
    if (armed > 0)
        ++allocations;
}

void* allocate (size_t size)
{
    // The C allocator counts it already where it is counted.
    if (! ZU_COUNT_C_ALLOCATIONS)
        countAllocation();
    // malloc (0) may return null, which would be mistaken for exhaustion here, so an empty request
    // asks for one byte.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (size_t size, std::align_val_t alignment)
{
    if (! ZU_COUNT_C_ALLOCATIONS)
        countAllocation();
    // Used below to round the size up to a multiple of the alignment for aligned_alloc: 20 bytes
    // at 16 become (20 + 15) / 16 * 16 = 32.
    const auto a = (size_t) alignment;
#ifdef _WIN32
    // Windows' C runtime has no aligned_alloc; its aligned blocks need their own free.
    if (auto* p = _aligned_malloc (size == 0 ? 1 : size, a))
#else
    if (auto* p = std::aligned_alloc (a, (size + a - 1) / a * a))
#endif
        return p;
    throw std::bad_alloc();
}

void freeAligned (void* p) noexcept
{
#ifdef _WIN32
    _aligned_free (p);
#else
    std::free (p);
#endif
}
} // namespace

#if ZU_COUNT_C_ALLOCATIONS
extern "C"
{
    // Calling malloc itself from the definitions below would recurse without end.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size) noexcept
    {
        countAllocation();
        return __libc_malloc (size);
    }
    void* calloc (size_t count, size_t size) noexcept
    {
        countAllocation();
        return __libc_calloc (count, size);
    }
    void* realloc (void* p, size_t size) noexcept
    {
        // Every call counts as one, even if the block shrinks or stays in place.
        countAllocation();
        return __libc_realloc (p, size);
    }
    void* memalign (size_t alignment, size_t size) noexcept
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }
    void* aligned_alloc (size_t alignment, size_t size) noexcept
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }
    int posix_memalign (void** result, size_t alignment, size_t size) noexcept
    {
        countAllocation();
        void* p = __libc_memalign (alignment, size);
        // Failure is reported by the return value, and *result is left untouched.
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }
}
#endif

void* operator new (size_t size)
{
    return allocate (size);
}
void* operator new[] (size_t size) { return allocate (size); }
// The exception has to be caught here, since one leaving a noexcept function ends the program.
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, size_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { freeAligned (p); }

namespace zu::test
{
AllocationCounter::AllocationCounter() noexcept
    : startCount (allocations)
{
    ++armed;
}

AllocationCounter::~AllocationCounter()
{
    --armed;
}

size_t AllocationCounter::count() const noexcept
{
    // Unsigned difference on the calling thread's tally, so it is meaningful only on the thread
    // that constructed the counter.
    return allocations - startCount;
}
} // namespace zu::test
