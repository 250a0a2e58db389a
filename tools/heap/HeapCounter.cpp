#include "tools/heap/HeapCounter.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define CORVANE_HEAP_HOOKS 0
#else
 #define CORVANE_HEAP_HOOKS 1
#endif

namespace
{
thread_local int countingDepth = 0;
thread_local size_t allocationCount = 0;
thread_local size_t releaseCount = 0;
thread_local std::int64_t allocatedTotal = 0;
thread_local std::int64_t releasedTotal = 0;

[[maybe_unused]] inline void noteAllocation (void* p) noexcept
{
    if (p != nullptr && countingDepth > 0)
    {
        ++allocationCount;
        allocatedTotal += (std::int64_t) malloc_usable_size (p);
    }
}

[[maybe_unused]] inline void noteRelease (void* p) noexcept
{
    if (p != nullptr && countingDepth > 0)
    {
        ++releaseCount;
        releasedTotal += (std::int64_t) malloc_usable_size (p);
    }
}
} // namespace

#if CORVANE_HEAP_HOOKS
// The framework's audio buffers come from malloc directly, so the C allocator is replaced as
// well as operator new, which goes through it.
extern "C"
{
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
    noteRelease (old);
    auto* p = __libc_realloc (old, size);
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
    noteRelease (p);
    __libc_free (p);
}
}

namespace
{
void* allocate (std::size_t size)
{
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    const auto a = static_cast<std::size_t> (alignment);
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

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif

namespace corvane
{
HeapCounter::HeapCounter() noexcept
    : startAllocations (allocationCount), startReleases (releaseCount), startAllocated (allocatedTotal), startReleased (releasedTotal)
{
    ++countingDepth;
}

HeapCounter::~HeapCounter()
{
    --countingDepth;
}

size_t HeapCounter::allocations() const noexcept { return allocationCount - startAllocations; }
size_t HeapCounter::releases() const noexcept { return releaseCount - startReleases; }
std::int64_t HeapCounter::allocatedBytes() const noexcept { return allocatedTotal - startAllocated; }
std::int64_t HeapCounter::releasedBytes() const noexcept { return releasedTotal - startReleased; }
bool HeapCounter::hooksActive() noexcept { return CORVANE_HEAP_HOOKS != 0; }

std::int64_t HeapCounter::heapInUse() noexcept
{
    const auto info = mallinfo2();
    return (std::int64_t) info.uordblks + (std::int64_t) info.hblkhd;
}
} // namespace corvane
