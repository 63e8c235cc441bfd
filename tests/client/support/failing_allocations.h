#pragma once
// Allocations that fail on purpose: a program that links
// failing_allocations.cpp replaces the allocation functions, and a test
// arms a countdown of the allocations its own thread makes; the one that
// reaches zero fails (std::bad_alloc, or null from the nothrow forms).
// The usual walk: arm at 0, 1, 2, ... until a run no longer reaches the
// armed allocation, checking after every failed run that the code under
// test reported the failure and left nothing behind (the leak checker
// sees what it dropped).
//
// Only one test file of a program can use it: the replacement is the
// whole program's.

namespace qv::testing {

// Arms the countdown of the calling thread while it lives: `skip` more
// allocations succeed, the next one fails.
class FailingAllocationAt {
 public:
  explicit FailingAllocationAt(long skip);
  ~FailingAllocationAt();
  FailingAllocationAt(const FailingAllocationAt&) = delete;
  FailingAllocationAt& operator=(const FailingAllocationAt&) = delete;

  // Whether the armed allocation was reached (and failed).
  bool Fired() const;
};

// The same countdown armed and disarmed by hand, for a walk whose armed
// stretch does not fit one scope: the allocation after `allocations` more
// fails.
void FailAllocationAfter(long allocations);
// Disarms it; true when a failure was injected since it was armed.
bool DisarmFailingAllocations();

}  // namespace qv::testing
