#pragma once

#include <cstddef>

/** Counts heap allocations (operator new and malloc/calloc/realloc) made by the calling thread
    while a ScopedAllocationCounter is alive. Every test binary carries the hooks; they count
    nothing outside such a scope. In a build with AddressSanitizer or ThreadSanitizer the count
    comes from the sanitizer's own allocator (its allocation hooks), so that the sanitizer keeps
    checking the heap and the same tests run in every build.

    Usage:
        ScopedAllocationCounter counter;
        processor.processBlock (buffer, midi);
        const auto allocations = counter.count();   // read before asserting: gtest allocates
        EXPECT_EQ (allocations, 0u);
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t count() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    std::size_t startCount = 0;
    bool wasCounting = false;
};
