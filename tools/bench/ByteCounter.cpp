/*
 * Replaces the C and C++ allocation functions with versions that record usable block sizes before
 * or after handing the work to glibc. The C++ operators go through the replaced C functions, so a
 * block is recorded once, at the C level. Recording adds to per-thread running totals, and only
 * while at least one counter is alive on that thread. A counter remembers the totals at its start
 * and reports the difference, so the totals are never reset.
 */
#include "tools/bench/ByteCounter.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace
{
// A depth instead of a flag lets counters nest: the end of an inner one leaves the outer one
// counting. Being per thread, the totals need no lock, but a counter must be created, read and
// destroyed on the same thread.
thread_local int countingDepth = 0;
thread_local std::int64_t allocatedTotal = 0;
thread_local std::int64_t releasedTotal = 0;
thread_local std::int64_t allocationTotal = 0;

inline void noteAllocation (void* p) noexcept
{
    // A failed allocation arrives as null and adds neither bytes nor a count.
    if (p != nullptr && countingDepth > 0)
    {
        allocatedTotal += (std::int64_t) malloc_usable_size (p);
        ++allocationTotal;
    }
}

inline void noteRelease (void* p) noexcept
{
    if (p != nullptr && countingDepth > 0)
        releasedTotal += (std::int64_t) malloc_usable_size (p);
}
} // namespace

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
// The framework's audio buffers come from malloc directly, so the C allocator is replaced
// as well as operator new.
extern "C"
{
// glibc's own entry points. The replacements must call these, since calling malloc from within
// malloc would recurse without end.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t size)
{
    auto* p = __libc_malloc (size);
    noteAllocation (p);
    return p;
}

void* calloc (size_t n, size_t size)
{
    auto* p = __libc_calloc (n, size);
    noteAllocation (p);
    return p;
}

void* realloc (void* old, size_t size)
{
    // The old size has to be read before the call, because afterwards the block may be gone.
    noteRelease (old);
    auto* p = __libc_realloc (old, size);
    // A failed resize cancels the release noted above. With size 0 a null result is no failure, so
    // the release stands.
    if (p == nullptr && size != 0)
        noteAllocation (old); // the old block is still owned
    noteAllocation (p);
    return p;
}

void* aligned_alloc (size_t alignment, size_t size)
{
    auto* p = __libc_memalign (alignment, size);
    noteAllocation (p);
    return p;
}

void* memalign (size_t alignment, size_t size)
{
    auto* p = __libc_memalign (alignment, size);
    noteAllocation (p);
    return p;
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    *out = __libc_memalign (alignment, size);
    noteAllocation (*out);
    return *out != nullptr ? 0 : 12;
}

void free (void* p)
{
    // Must come first: the block's size can't be asked for once it has been freed.
    noteRelease (p);
    __libc_free (p);
}
}

namespace
{
void* allocate (std::size_t size)
{
    // Zero bytes become one, since operator new must return a non-null pointer even for an empty
    // request.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    const auto a = static_cast<std::size_t> (alignment);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects. With alignment 64, size
    // 10 gives 73 / 64 * 64 = 64 and size 65 gives 128.
    const auto rounded = ((size == 0 ? 1 : size) + a - 1) / a * a;
    if (auto* p = std::aligned_alloc (a, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// One free serves every form of delete, because glibc's aligned blocks are given back the same way
// as plain ones.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif // sanitizers bring their own allocator; the counts then stay 0

namespace corvane::bench
{
// With nested counters the inner bytes belong to both: if the outer one sees 100 bytes, then the
// inner one 50, they report 150 and 50.
ByteCounter::ByteCounter() : startAllocated (allocatedTotal), startReleased (releasedTotal), startCount (allocationTotal)
{
    ++countingDepth;
}

ByteCounter::~ByteCounter() { --countingDepth; }

std::int64_t ByteCounter::allocatedBytes() const noexcept { return allocatedTotal - startAllocated; }
// Includes blocks taken before the scope began, so the net figure can be negative.
std::int64_t ByteCounter::releasedBytes() const noexcept { return releasedTotal - startReleased; }
std::int64_t ByteCounter::allocations() const noexcept { return allocationTotal - startCount; }

std::int64_t ByteCounter::heapInUse() noexcept
{
    // Large blocks that glibc maps separately are missing from uordblks, so hblkhd adds them. This
    // covers all threads, whether or not a counter is alive.
    const auto info = mallinfo2();
    return (std::int64_t) info.uordblks + (std::int64_t) info.hblkhd;
}
} // namespace corvane::bench
