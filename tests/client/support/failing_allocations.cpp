#include "tests/client/support/failing_allocations.h"

#include <cstdlib>
#include <new>

namespace {

// The allocations of this thread still to succeed while armed; -1 unarmed.
thread_local long t_failAt = -1;
thread_local bool t_fired = false;

void* Allocate(std::size_t size) {
  if (t_failAt >= 0 && t_failAt-- == 0) {
    t_fired = true;
    return nullptr;
  }
  return std::malloc(size ? size : 1);
}

}  // namespace

// These replace the program's allocation functions, so a delete here does
// free what the new here took; GCC, seeing standard containers inlined over
// them, takes the pair for mismatched.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace qv::testing {

FailingAllocationAt::FailingAllocationAt(long skip) {
  t_fired = false;
  t_failAt = skip;
}

FailingAllocationAt::~FailingAllocationAt() { t_failAt = -1; }

bool FailingAllocationAt::Fired() const { return t_fired; }

void FailAllocationAfter(long allocations) {
  t_fired = false;
  t_failAt = allocations;
}

bool DisarmFailingAllocations() {
  t_failAt = -1;
  const bool injected = t_fired;
  t_fired = false;
  return injected;
}

}  // namespace qv::testing
