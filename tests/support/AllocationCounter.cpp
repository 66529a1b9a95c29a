#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#ifdef _WIN32
#include <malloc.h>
#endif

namespace
{
thread_local size_t allocations = 0;
thread_local int armed = 0;

void* allocate (size_t size)
{
    if (armed > 0)
        ++allocations;
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (size_t size, std::align_val_t alignment)
{
    if (armed > 0)
        ++allocations;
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

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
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
AllocationCounter::AllocationCounter() noexcept : startCount (allocations)
{
    ++armed;
}

AllocationCounter::~AllocationCounter()
{
    --armed;
}

size_t AllocationCounter::count() const noexcept
{
    return allocations - startCount;
}
} // namespace zu::test
