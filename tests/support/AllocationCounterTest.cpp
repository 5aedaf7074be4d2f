/*
 * Checks that ScopedAllocationCounter counts this thread's heap allocations only while it lives,
 * and that each new counter starts again from zero.
 */
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

TEST (AllocationCounter, CountsOnlyInsideItsScope)
{
    auto outside = std::make_unique<int> (1);
    std::size_t atStart = 0, afterAllocations = 0, afterStackWork = 0;

    {
        ScopedAllocationCounter counter;
        atStart = counter.count();

        std::vector<float> v (16);
        void* (*volatile allocate) (std::size_t) = std::malloc;   // not elided by the optimiser
        std::free (allocate (8));
        afterAllocations = counter.count();

        std::array<float, 4> onStack {};
        onStack[1] = v[0] + 1.0f;
        // onStack[0] is still 0.0f, so the sum equals the count: stack work and reading v add no
        // allocation.
        afterStackWork = counter.count() + (std::size_t) onStack[0];
    }

    EXPECT_EQ (atStart, 0u);
    // Two: the vector's buffer and the malloc through the volatile pointer; freeing adds none.
    EXPECT_EQ (afterAllocations, 2u);
    EXPECT_EQ (afterStackWork, 2u);

    ScopedAllocationCounter later;
    const auto countAtStartOfNewScope = later.count();
    EXPECT_EQ (countAtStartOfNewScope, 0u);
}
