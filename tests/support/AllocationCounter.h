#pragma once

#include <cstddef>

namespace zu::test
{
// Counts heap allocations made by the calling thread while an instance is alive, so a test can
// prove that an audio-thread call allocates nothing.
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    size_t count() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    size_t startCount;
};
} // namespace zu::test
