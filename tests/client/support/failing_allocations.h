#pragma once
// Allocations that fail on request, for programs that check what running
// out of memory leaves behind. A program that links failing_allocations.cpp
// has its allocation functions replaced: while armed, the allocations of
// the calling thread count down and the one that reaches zero fails
// (operator new throws std::bad_alloc, the nothrow forms answer null).
namespace qv::testing {

// Arms the countdown: the allocation after `allocations` more fails.
void FailAllocationAfter(long allocations);
// Disarms it; true when a failure was injected since it was armed.
bool DisarmFailingAllocations();

}  // namespace qv::testing
