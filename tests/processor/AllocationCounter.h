#pragma once

#include <cstdint>

/** Heap calls made on the calling thread while counting is on. Other threads are never counted. */
struct AllocationCounts
{
    std::int64_t allocations = 0;
    std::int64_t deallocations = 0;

    AllocationCounts& operator+= (const AllocationCounts& other)
    {
        allocations += other.allocations;
        deallocations += other.deallocations;
        return *this;
    }
};

void startCountingAllocations() noexcept;
AllocationCounts stopCountingAllocations() noexcept;

/** True when malloc, calloc, realloc, free and the aligned C allocators are counted as well as new and delete. */
bool countsMallocFamily() noexcept;

template <typename Function>
AllocationCounts countAllocations (Function&& function)
{
    startCountingAllocations();
    function();
    return stopCountingAllocations();
}
