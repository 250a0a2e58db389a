#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane
{
// Heap traffic of the calling thread while a counter is alive (counters nest). A program
// that links the CorvaneHeapHooks objects has the C allocator and the global operator new and
// delete replaced to feed it; under a sanitizer, which brings its own allocator, nothing is
// replaced and every figure stays 0 (see hooksActive). Byte figures are the allocator's
// usable sizes, so they are what the heap really hands out.
class HeapCounter
{
public:
    HeapCounter() noexcept;
    ~HeapCounter();

    size_t allocations() const noexcept; // blocks taken, a realloc counting as one
    size_t releases() const noexcept;    // blocks given back, a realloc counting as one
    std::int64_t allocatedBytes() const noexcept;
    std::int64_t releasedBytes() const noexcept;
    std::int64_t netBytes() const noexcept { return allocatedBytes() - releasedBytes(); }

    // False when a sanitizer owns the allocator and nothing is counted.
    static bool hooksActive() noexcept;

    // Bytes in use by the whole process according to the C library, as a cross-check.
    static std::int64_t heapInUse() noexcept;

private:
    size_t startAllocations, startReleases;
    std::int64_t startAllocated, startReleased;
};
} // namespace corvane
