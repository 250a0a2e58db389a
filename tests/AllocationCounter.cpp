/*
 * Replaces the C allocation functions and the C++ new and delete operators with versions that
 * count calls and then pass them on. Counting happens per thread and only while at least one
 * counter object is alive on it. The totals only grow; each object remembers where they stood and
 * reports the difference. In sanitizer builds the C functions are left alone and the operators do
 * the counting.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// A depth rather than a flag, so an inner scope that ends does not stop the counting of an outer
// one.
thread_local int countingDepth = 0;
thread_local size_t allocationCount = 0;
thread_local size_t releaseCount = 0;

inline void noteAllocation() noexcept
{
    if (countingDepth > 0)
        ++allocationCount;
}

// Freeing null releases nothing and is not counted.
inline void noteRelease (void* p) noexcept
{
    if (p != nullptr && countingDepth > 0)
        ++releaseCount;
}
} // namespace

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
// The framework's buffers come from malloc directly, so the C allocator is counted too.
extern "C"
{
// The C library's own entry points; calling malloc from its replacement would recurse without end.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t n, size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

// Counts as one allocation and no release, even when the block moves.
void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    noteAllocation();
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : 12;
}

void free (void* p)
{
    noteRelease (p);
    __libc_free (p);
}
}
// Tells the operators below that malloc and free already count, so one new is not counted twice.
#define CORVANE_COUNTS_C_ALLOCATOR 1
#endif

namespace
{
void* allocate (std::size_t size)
{
#if ! CORVANE_COUNTS_C_ALLOCATOR
    noteAllocation();
#endif
    // malloc may return null for size 0, but new must return a real pointer, so at least one byte
    // is requested.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
#if ! CORVANE_COUNTS_C_ALLOCATOR
    noteAllocation();
#endif
    const auto a = static_cast<std::size_t> (alignment);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 20 bytes at alignment 16
    // gives 35 / 16 * 16 = 32.
    const auto rounded = ((size == 0 ? 1 : size) + a - 1) / a * a;
    if (auto* p = std::aligned_alloc (a, rounded))
        return p;
    throw std::bad_alloc();
}

// Serves plain and aligned blocks alike, since free accepts both.
void release (void* p) noexcept
{
#if ! CORVANE_COUNTS_C_ALLOCATOR
    noteRelease (p);
#endif
    std::free (p);
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow form must report failure as null, so the exception stops here.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

namespace corvane::test
{
// Create, read and destroy a counter on one thread, as the totals belong to the thread. If an
// outer scope starts at 5 and an inner one at 7, three more allocations read as 5 and 3.
AllocationCounter::AllocationCounter() : startAllocations (allocationCount), startReleases (releaseCount)
{
    ++countingDepth;
}

AllocationCounter::~AllocationCounter()
{
    --countingDepth;
}

size_t AllocationCounter::allocations() const noexcept { return allocationCount - startAllocations; }
size_t AllocationCounter::releases() const noexcept { return releaseCount - startReleases; }
} // namespace corvane::test
