#include "AllocationCounter.h"

#include <cstdio>
#include <cstdlib>
#include <new>

// Two ways of seeing every heap allocation, chosen by the build:
// - under AddressSanitizer, ThreadSanitizer or MemorySanitizer, the sanitizer owns malloc and
//   operator new (its allocator is what checks the heap), and it calls a hook installed through
//   its allocator interface for every allocation it makes: the counter listens there;
// - otherwise the counter replaces malloc/calloc/realloc and operator new, counts, and forwards
//   to glibc's own allocator.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define TARROCK_SANITIZER_ALLOCATOR 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) || __has_feature (memory_sanitizer)
  #define TARROCK_SANITIZER_ALLOCATOR 1
 #endif
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}
} // namespace

#if TARROCK_SANITIZER_ALLOCATOR

// From <sanitizer/allocator_interface.h> (clang ships it, GCC does not): the sanitizers' allocator
// calls these for every allocation and deallocation, on the thread that makes it.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
void onSanitizerMalloc (const volatile void*, std::size_t) { noteAllocation(); }
void onSanitizerFree (const volatile void*) {}

// Installed before main, long before any counting scope opens. The allocator holds only a few
// hooks: a counter that cannot listen would pass every "no allocation" check, so it stops here.
[[maybe_unused]] const bool hooksInstalled = []
{
    if (__sanitizer_install_malloc_and_free_hooks (onSanitizerMalloc, onSanitizerFree) != 0)
        return true;

    std::fputs ("AllocationCounter: the sanitizer refused the allocation hooks\n", stderr);
    std::abort();
}();
} // namespace

#else

// glibc's own allocator entry points: the replacements below count, then forward to them.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);

extern "C"
{
void* malloc (std::size_t size)                       { noteAllocation(); return __libc_malloc (size); }
void* calloc (std::size_t n, std::size_t size)        { noteAllocation(); return __libc_calloc (n, size); }
void* realloc (void* p, std::size_t size)             { noteAllocation(); return __libc_realloc (p, size); }
void free (void* p)                                   { __libc_free (p); }
}

void* operator new (std::size_t size)
{
    noteAllocation();
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)                                  { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { noteAllocation(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { noteAllocation(); return __libc_malloc (size == 0 ? 1 : size); }

void* operator new (std::size_t size, std::align_val_t align)
{
    noteAllocation();
    if (auto* p = __libc_memalign ((std::size_t) align, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t align)        { return operator new (size, align); }

void operator delete (void* p) noexcept                                 { __libc_free (p); }
void operator delete[] (void* p) noexcept                               { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept                    { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept                  { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept               { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept             { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept  { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }

#endif

ScopedAllocationCounter::ScopedAllocationCounter()
    : startCount (allocations), wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = wasCounting;
}

std::size_t ScopedAllocationCounter::count() const
{
    return allocations - startCount;
}
