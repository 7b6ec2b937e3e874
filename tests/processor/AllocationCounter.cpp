// Replaces the global allocation functions of this test binary so that heap traffic can be counted.
// JUCE's containers allocate with std::malloc and std::realloc, so on glibc those are counted too;
// elsewhere (Windows) only the operators are.

#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>

// Calls to the replaced operators and, on glibc, to the malloc family pass through noteAllocation
// or noteDeallocation and then reach the platform's allocator. The counts and their switch are
// thread-local, so a measurement covers just the thread that calls startCountingAllocations, and
// stopCountingAllocations must run on that same thread. On glibc the operators reach the allocator
// through the __libc_ functions declared here: going through malloc or free would enter the
// replacements further down and count one new or delete twice.
extern "C"
{
    void* __libc_malloc (std::size_t) noexcept;
    void* __libc_calloc (std::size_t, std::size_t) noexcept;
    void* __libc_realloc (void*, std::size_t) noexcept;
    void* __libc_memalign (std::size_t, std::size_t) noexcept;
    void __libc_free (void*) noexcept;
}
#endif

namespace
{
// Plain thread_locals need no constructor, so reading them inside malloc cannot recurse.
thread_local bool counting = false;
thread_local std::int64_t allocations = 0;
thread_local std::int64_t deallocations = 0;

// Callers note the request before they attempt it, so an allocation that fails is counted too.
void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}

// Freeing null does nothing to the heap, so it is not counted.
void noteDeallocation (void* pointer) noexcept
{
    if (counting && pointer != nullptr)
        ++deallocations;
}

#if defined(__GLIBC__)
void* rawAllocate (std::size_t size) noexcept
{
    return __libc_malloc (size);
}
// The arguments swap places here: __libc_memalign takes the alignment first.
void* rawAllocateAligned (std::size_t size, std::size_t alignment) noexcept { return __libc_memalign (alignment, size); }
void rawFree (void* pointer) noexcept { __libc_free (pointer); }
void rawFreeAligned (void* pointer) noexcept { __libc_free (pointer); }
#elif defined(_WIN32)
// Windows' C runtime has no aligned_alloc: its aligned blocks come from _aligned_malloc and go
// back through _aligned_free, never through free.
void* rawAllocate (std::size_t size) noexcept
{
    return std::malloc (size);
}
// Unlike memalign and aligned_alloc, _aligned_malloc takes the size first.
void* rawAllocateAligned (std::size_t size, std::size_t alignment) noexcept { return _aligned_malloc (size, alignment); }
void rawFree (void* pointer) noexcept { std::free (pointer); }
void rawFreeAligned (void* pointer) noexcept { _aligned_free (pointer); }
#else
void* rawAllocate (std::size_t size) noexcept
{
    return std::malloc (size);
}
void* rawAllocateAligned (std::size_t size, std::size_t alignment) noexcept
{
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 20 bytes aligned to 16 become 35 / 16 * 16 = 32.
    return std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);
}
void rawFree (void* pointer) noexcept { std::free (pointer); }
void rawFreeAligned (void* pointer) noexcept { std::free (pointer); }
#endif

// A request for zero bytes becomes one byte: operator new must return a non-null pointer even
// then, while malloc (0) may return null, which allocateOrThrow would take for a failure.
void* allocateOrNull (std::size_t size) noexcept
{
    noteAllocation();
    return rawAllocate (size == 0 ? 1 : size);
}

void* allocateAlignedOrNull (std::size_t size, std::align_val_t alignment) noexcept
{
    noteAllocation();
    return rawAllocateAligned (size == 0 ? 1 : size, static_cast<std::size_t> (alignment));
}

void* allocateOrThrow (std::size_t size)
{
    if (auto* pointer = allocateOrNull (size))
        return pointer;

    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    if (auto* pointer = allocateAlignedOrNull (size, alignment))
        return pointer;

    throw std::bad_alloc();
}

void release (void* pointer) noexcept
{
    noteDeallocation (pointer);
    rawFree (pointer);
}

// Takes blocks from allocateAlignedOrNull only: on Windows these must not reach plain free.
void releaseAligned (void* pointer) noexcept
{
    noteDeallocation (pointer);
    rawFreeAligned (pointer);
}
} // namespace

// Starting again while already counting drops what was counted so far.
void startCountingAllocations() noexcept
{
    allocations = 0;
    deallocations = 0;
    counting = true;
}

// Deallocations can exceed allocations, because a block allocated before the start and freed
// during the measurement adds to the former alone.
AllocationCounts stopCountingAllocations() noexcept
{
    counting = false;
    return { allocations, deallocations };
}

// Tells a test whether direct malloc, realloc and free calls are in the counts, or just new and
// delete.
bool countsMallocFamily() noexcept
{
#if defined(__GLIBC__)
    return true;
#else
    return false;
#endif
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateAlignedOrNull (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return allocateAlignedOrNull (size, alignment); }

void operator delete (void* pointer) noexcept { release (pointer); }
void operator delete[] (void* pointer) noexcept { release (pointer); }
// The sized forms ignore the size, since the allocator finds a block's extent from its pointer.
void operator delete (void* pointer, std::size_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { release (pointer); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { releaseAligned (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { releaseAligned (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { releaseAligned (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept { releaseAligned (pointer); }
void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { releaseAligned (pointer); }
void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { releaseAligned (pointer); }

#if defined(__GLIBC__)
// Interposed for the whole process; everything still lands in glibc's own allocator.
extern "C"
{
    void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    // A call counts as one event: with a non-zero size it adds an allocation and no deallocation,
    // even if the old block is released by a move. So realloc (nullptr, 64), realloc (p, 128) and
    // free (p) give two allocations and one deallocation.
    void* realloc (void* pointer, std::size_t size) noexcept
    {
        // Growing, shrinking and freeing through realloc all touch the heap.
        if (size == 0)
            noteDeallocation (pointer);
        else
            noteAllocation();

        return __libc_realloc (pointer, size);
    }

    void free (void* pointer) noexcept
    {
        noteDeallocation (pointer);
        __libc_free (pointer);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();

        // The alignment must be a multiple of the pointer size and a power of two. With 8-byte
        // pointers, 4 fails the first test; 24 passes it but fails the second, as 24 & 23 is 16.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        auto* pointer = __libc_memalign (alignment, size);

        // Failure is reported by the return value, and *result is left untouched.
        if (pointer == nullptr)
            return ENOMEM;

        *result = pointer;
        return 0;
    }
}
#endif
