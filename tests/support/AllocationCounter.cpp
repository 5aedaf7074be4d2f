#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// glibc's own allocator entry points: the replacements below count, then forward to them.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);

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
