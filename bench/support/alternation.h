#pragma once
// Cases compared within one run, timed in turns: each round runs every
// case once and the case that opens a round rotates, so that what the
// shared machine does meanwhile (other builds, a warming cache, a growing
// heap) falls on every case alike instead of on whichever ran last. A
// benchmark that compares sizes or our code with its baseline runs one
// round per iteration and reports each case's median and the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include <time.h>

#include "bench/support/thread_clock.h"

namespace qv::bench {

// What a case is charged: the thread's CPU time when all of its work runs
// on the calling thread (waiting for a core is charged to no case); the
// process's CPU time when some of it runs on other threads of the process
// (the transport's, an in-process gateway's), which a loaded machine also
// leaves out its waits; the wall clock when the work leaves the process.
enum class Charge { kThreadTime, kProcessTime, kWallTime };

class Alternation {
 public:
  explicit Alternation(std::size_t cases, Charge charge = Charge::kThreadTime) : times_(cases), charge_(charge) {}

  // One round: run(i) does case i once. Returns the round's seconds.
  template <class Run>
  double Round(Run&& run) {
    return Round([](std::size_t) {}, run);
  }
  // The same, with prepare(i) run untimed before case i (caches emptied,
  // a factory made, a server's answer set).
  template <class Prepare, class Run>
  double Round(Prepare&& prepare, Run&& run) {
    const std::size_t cases = times_.size();
    const std::size_t first = rounds_ % cases;
    double total = 0;
    for (std::size_t k = 0; k < cases; ++k) {
      const std::size_t i = (first + k) % cases;
      prepare(i);
      const double start = Now();
      run(i);
      const double took = Now() - start;
      times_[i].push_back(took);
      total += took;
    }
    ++rounds_;
    return total;
  }

  std::size_t Rounds() const { return rounds_; }
  // The typical run of case i, without the outliers of a loaded machine.
  double Median(std::size_t i) const {
    std::vector<double> v = times_[i];
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  }
  // Case i's median over case j's.
  double Ratio(std::size_t i, std::size_t j) const { return Median(i) / Median(j); }
  // Case i's median per unit (record, node, step) over case j's: the
  // growth of the cost per unit from j's size to i's.
  double UnitRatio(std::size_t i, double unitsI, std::size_t j, double unitsJ) const {
    return (Median(i) / unitsI) / (Median(j) / unitsJ);
  }

  // Counters "us_per_<unit>_<size>" of every case and "growth", the last
  // case's cost per unit over the first's; sizes[i] is case i's units.
  void ReportGrowth(benchmark::State& state, const std::string& unit, const std::vector<double>& sizes) const {
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      state.counters["us_per_" + unit + "_" + std::to_string(static_cast<long long>(sizes[i]))] =
          Median(i) / sizes[i] * 1e6;
    }
    state.counters["growth"] = UnitRatio(sizes.size() - 1, sizes.back(), 0, sizes.front());
  }

 private:
  double Now() const {
    if (charge_ == Charge::kThreadTime) return ThreadSeconds();
    if (charge_ == Charge::kProcessTime) {
      timespec now{};
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
      return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }

  std::vector<std::vector<double>> times_;
  Charge charge_;
  std::size_t rounds_ = 0;
};

// A benchmark that compares sizes: one round of every size per iteration,
// prepare(i) untimed before size i (its answer made, its caches emptied),
// run(i) timed; counters as ReportGrowth gives them. An exception from
// either ends the benchmark with its message.
template <class Prepare, class Run>
void AlternateSizes(benchmark::State& state, const std::vector<double>& sizes, const std::string& unit,
                    Prepare&& prepare, Run&& run, Charge charge = Charge::kThreadTime) {
  Alternation cases(sizes.size(), charge);
  try {
    for (auto _ : state) state.SetIterationTime(cases.Round(prepare, run));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  cases.ReportGrowth(state, unit, sizes);
}

}  // namespace qv::bench
