#pragma once
// The most memory a stretch of a program held: a program that links
// allocation_peak.cpp replaces the allocation functions and counts the
// bytes its allocations hold (all threads). A test that must not take
// memory out of proportion to its input measures the rise over the stretch
// and bounds it.
//
// Only one test file of a program can use it: the replacement is the
// whole program's.
#include <cstddef>

namespace qv::testing {

class AllocationPeak {
 public:
  // Starts a stretch at the bytes held now.
  AllocationPeak();
  AllocationPeak(const AllocationPeak&) = delete;
  AllocationPeak& operator=(const AllocationPeak&) = delete;

  // The most the held bytes rose above the start since then.
  std::size_t Rise() const;

 private:
  std::size_t start_;
};

}  // namespace qv::testing
