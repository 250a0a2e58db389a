#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane::bench
{
// Counts heap bytes taken and given back on the calling thread while a scope is alive.
// The bench binary replaces the global allocation functions (C and C++) to feed it; sizes
// are the allocator's usable sizes, so the figure is what the heap really hands out.
class ByteCounter
{
public:
    ByteCounter();
    ~ByteCounter();

    std::int64_t allocatedBytes() const noexcept;
    std::int64_t releasedBytes() const noexcept;
    std::int64_t netBytes() const noexcept { return allocatedBytes() - releasedBytes(); }
    std::int64_t allocations() const noexcept;

    // Bytes in use by the whole process according to the C library, as a cross-check.
    static std::int64_t heapInUse() noexcept;

private:
    std::int64_t startAllocated, startReleased, startCount;
};
} // namespace corvane::bench
