#pragma once

#include <atomic>
#include <cstddef>

namespace corvane::test
{
// Counts heap allocations and releases made on the calling thread while a scope is alive.
// The test binary replaces the global allocation functions to feed it.
struct AllocationCounter
{
    AllocationCounter();
    ~AllocationCounter();

    size_t allocations() const noexcept;
    size_t releases() const noexcept;

private:
    size_t startAllocations, startReleases;
};
} // namespace corvane::test
