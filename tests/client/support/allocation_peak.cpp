/*
 * Replaces the program's allocation functions to track the bytes held now and their highest point,
 * across all threads. Each new raises g_held and may lift g_peak, each delete lowers g_held, and
 * AllocationPeak resets the shared peak to mark a start. Stretches must therefore not overlap.
 */
#include "tests/client/support/allocation_peak.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_held{0};
std::atomic<std::size_t> g_peak{0};

void* Allocate(std::size_t size) {
  // A request for zero bytes must still yield a pointer that is not null.
  void* p = std::malloc(size ? size : 1);
  if (!p) return nullptr;
  // Counts the usable size, not the requested one, because Free can ask for the same number again.
  const std::size_t held = g_held.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  // A failed exchange reloads peak, so the loop ends once another thread has stored a higher one.
  while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
  }
  return p;
}

void Free(void* p) {
  if (!p) return;
  g_held.fetch_sub(malloc_usable_size(p));
  std::free(p);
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
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace qv::testing {

AllocationPeak::AllocationPeak() : start_(g_held.load()) { g_peak.store(start_); }

std::size_t AllocationPeak::Rise() const {
  const std::size_t peak = g_peak.load();
  // For a start of 1000 and a peak of 1500 this gives 500.
  return peak > start_ ? peak - start_ : 0;
}

}  // namespace qv::testing
