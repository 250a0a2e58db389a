/*
 * Replaces the program's allocation functions so that heap traffic lands in per-thread running
 * totals, which HeapCounter objects read as differences. Where the C allocator can be replaced,
 * counting happens there and operator new and delete pass through it, so a new is counted once. On
 * Windows the operators count for themselves, and under a sanitizer neither set is compiled. The
 * totals move only while the thread has a live counter and are never reset, which lets counters
 * nest.
 */
#include "tools/heap/HeapCounter.h"

#include <algorithm>
#include <cstdlib>
#include <malloc.h>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_HEAP_HOOKS 0
#else
#define CORVANE_HEAP_HOOKS 1
#endif

// The Windows C runtime's malloc cannot be replaced from inside a program: there operator new
// and delete alone are counted.
#if defined(_WIN32)
#define CORVANE_C_ALLOCATOR_HOOKS 0
#else
#define CORVANE_C_ALLOCATOR_HOOKS CORVANE_HEAP_HOOKS
#endif

namespace
{
// Thread-local, so the hooks need no locks. A block taken on one thread and freed on another is a
// release for the freeing thread, if that one is counting.
thread_local int countingDepth = 0;
thread_local size_t allocationCount = 0;
thread_local size_t releaseCount = 0;
thread_local std::int64_t allocatedTotal = 0;
thread_local std::int64_t releasedTotal = 0;

// Callers rule out null and ask while the block is still live, since the size comes from the
// allocator's own record of it.
inline std::int64_t usableSize (void* p) noexcept
{
#if defined(_WIN32)
    return (std::int64_t) _msize (p);
#else
    return (std::int64_t) malloc_usable_size (p);
#endif
}

[[maybe_unused]] inline void noteAllocation (void* p, std::int64_t bytes) noexcept
{
    if (p != nullptr && countingDepth > 0)
    {
        ++allocationCount;
        allocatedTotal += bytes;
    }
}

[[maybe_unused]] inline void noteRelease (void* p, std::int64_t bytes) noexcept
{
    if (p != nullptr && countingDepth > 0)
    {
        ++releaseCount;
        releasedTotal += bytes;
    }
}

[[maybe_unused]] inline void noteAllocation (void* p) noexcept { noteAllocation (p, p != nullptr ? usableSize (p) : 0); }
[[maybe_unused]] inline void noteRelease (void* p) noexcept { noteRelease (p, p != nullptr ? usableSize (p) : 0); }

// A fresh block, counted on its way to the caller.
[[maybe_unused]] inline void* counted (void* p) noexcept
{
    noteAllocation (p);
    return p;
}
} // namespace

#if CORVANE_C_ALLOCATOR_HOOKS
// The framework's audio buffers come from malloc directly, so the C allocator is replaced as
// well as operator new, which goes through it.
extern "C"
{
// glibc's own entry points. The replacements have to go through these, because calling malloc or
// free by name would lead straight back into the hooks.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t size) { return counted (__libc_malloc (size)); }

void* calloc (size_t n, size_t size) { return counted (__libc_calloc (n, size)); }

void* realloc (void* old, size_t size)
{
    // Noted before the call, because afterwards the old block may be gone and its size unreadable.
    // Growing 24 usable bytes to 104 adds a release of 24 and an allocation of 104, net 80. A null
    // old block adds only the allocation.
    noteRelease (old);
    auto* p = __libc_realloc (old, size);
    // A failed resize takes the noted release back out of the byte balance, though both counts
    // have gone up by one.
    if (p == nullptr && size != 0)
        noteAllocation (old); // the old block is still owned
    noteAllocation (p);
    return p;
}

void* aligned_alloc (size_t alignment, size_t size) { return counted (__libc_memalign (alignment, size)); }

void* memalign (size_t alignment, size_t size) { return counted (__libc_memalign (alignment, size)); }

int posix_memalign (void** out, size_t alignment, size_t size)
{
    *out = counted (__libc_memalign (alignment, size));
    return *out != nullptr ? 0 : 12;
}

void free (void* p)
{
    noteRelease (p);
    __libc_free (p);
}
}

namespace
{
// Counts nothing itself, since std::malloc is the hook above. Size 0 becomes 1 because malloc may
// answer 0 with null, which would throw here.
void* allocate (std::size_t size)
{
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    const auto a = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a multiple of the alignment: 20 bytes at alignment 16 become (20 + 15) /
    // 16 * 16 = 32, and 0 bytes at 64 become 64.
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
#if ! __cpp_sized_deallocation
// <new> declares the sized forms only where the compiler has sized deallocation.
void operator delete (void*, std::size_t) noexcept;
void operator delete[] (void*, std::size_t) noexcept;
void operator delete (void*, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void*, std::size_t, std::align_val_t) noexcept;
#endif

// glibc's free takes plain and aligned blocks alike, so the delete forms below can ignore size and
// alignment.
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif

#if CORVANE_HEAP_HOOKS && ! CORVANE_C_ALLOCATOR_HOOKS
namespace
{
void* allocateCounted (std::size_t size)
{
    if (auto* p = std::malloc (size == 0 ? 1 : size))
    {
        noteAllocation (p);
        return p;
    }
    throw std::bad_alloc();
}

void* allocateCountedOrNull (std::size_t size) noexcept
{
    auto* p = std::malloc (size == 0 ? 1 : size);
    noteAllocation (p);
    return p;
}

void releaseCounted (void* p) noexcept
{
    noteRelease (p);
    std::free (p);
}

// The C runtime's aligned blocks have a release of their own and no size query: aligned
// blocks are carved out of plain ones, which a header just below each remembers.
struct AlignedHeader
{
    void* block;
};

void* allocateAlignedCounted (std::size_t size, std::align_val_t alignment)
{
    // At least the header's own alignment, so that the header just below the result is aligned as
    // well.
    const auto a = std::max (static_cast<std::size_t> (alignment), alignof (AlignedHeader));
    if (auto* block = static_cast<char*> (std::malloc ((size == 0 ? 1 : size) + a + sizeof (AlignedHeader))))
    {
        noteAllocation (block);
        const auto start = reinterpret_cast<std::uintptr_t> (block + sizeof (AlignedHeader));
        // With 8-byte pointers, a block at 4112 and alignment 32, start is 4120 and the result
        // (4120 + 31) / 32 * 32 = 4128, with the header at 4120. Starting past the header's size
        // keeps the header inside the block.
        auto* p = reinterpret_cast<char*> ((start + a - 1) / a * a);
        reinterpret_cast<AlignedHeader*> (p)[-1].block = block;
        return p;
    }
    throw std::bad_alloc();
}

void releaseAlignedCounted (void* p, std::align_val_t) noexcept
{
    // Null has no header to read. Otherwise the original block is released, so its bytes match
    // those noted at allocation.
    if (p != nullptr)
        releaseCounted (static_cast<AlignedHeader*> (p)[-1].block);
}
} // namespace

void* operator new (std::size_t size) { return allocateCounted (size); }
void* operator new[] (std::size_t size) { return allocateCounted (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateCountedOrNull (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateCountedOrNull (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedCounted (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedCounted (size, a); }
void operator delete (void* p) noexcept { releaseCounted (p); }
void operator delete[] (void* p) noexcept { releaseCounted (p); }
void operator delete (void* p, std::size_t) noexcept { releaseCounted (p); }
void operator delete[] (void* p, std::size_t) noexcept { releaseCounted (p); }
void operator delete (void* p, std::align_val_t a) noexcept { releaseAlignedCounted (p, a); }
void operator delete[] (void* p, std::align_val_t a) noexcept { releaseAlignedCounted (p, a); }
void operator delete (void* p, std::size_t, std::align_val_t a) noexcept { releaseAlignedCounted (p, a); }
void operator delete[] (void* p, std::size_t, std::align_val_t a) noexcept { releaseAlignedCounted (p, a); }
#endif

namespace corvane
{
// Takes the totals as they stand, then switches counting on. If 3 blocks were noted before an
// inner counter starts and 2 after, the inner reports 2 and an outer one that started from 0
// reports 5.
HeapCounter::HeapCounter() noexcept
    : startAllocations (allocationCount), startReleases (releaseCount), startAllocated (allocatedTotal), startReleased (releasedTotal)
{
    ++countingDepth;
}

HeapCounter::~HeapCounter()
{
    // Must run on the thread that built the counter, since the depth it lowers belongs to the
    // calling thread.
    --countingDepth;
}

size_t HeapCounter::allocations() const noexcept { return allocationCount - startAllocations; }
size_t HeapCounter::releases() const noexcept { return releaseCount - startReleases; }
std::int64_t HeapCounter::allocatedBytes() const noexcept { return allocatedTotal - startAllocated; }
std::int64_t HeapCounter::releasedBytes() const noexcept { return releasedTotal - startReleased; }
bool HeapCounter::hooksActive() noexcept { return CORVANE_HEAP_HOOKS != 0; }

std::int64_t HeapCounter::heapInUse() noexcept
{
#if defined(_WIN32)
    return 0; // no cheap whole-heap figure there
#else
    // uordblks leaves out the large blocks the C library maps on their own, and hblkhd adds them.
    // No live counter is needed for this figure.
    const auto info = mallinfo2();
    return (std::int64_t) info.uordblks + (std::int64_t) info.hblkhd;
#endif
}
} // namespace corvane
