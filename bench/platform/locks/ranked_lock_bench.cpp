// What a ranked lock costs over the mutex it wraps. In a build without the
// lock checker (the release build) the rank is only a name kept at
// compile time, so an uncontended take and release should cost what the
// bare mutex's does: the ratio printed is the ranked lock's time over the
// bare mutex's, measured in alternating batches on one thread.
#include <benchmark/benchmark.h>

#include <mutex>
#include <shared_mutex>

#include "bench/support/thread_clock.h"
#include "platform/locks/ranked.h"

namespace {

using qv::bench::ThreadSeconds;
using qv::bench::ThreadSecondsSince;

constexpr int kBatch = 100000;

template <class Ranked, class Bare, class TakeRanked, class TakeBare>
void Compare(benchmark::State& state, Ranked& ranked, Bare& bare, TakeRanked takeRanked, TakeBare takeBare) {
  double rankedTime = 0;
  double bareTime = 0;
  long ops = 0;
  for (auto _ : state) {
    auto start = ThreadSeconds();
    for (int i = 0; i < kBatch; ++i) takeRanked(ranked);
    const double spent = ThreadSecondsSince(start);
    start = ThreadSeconds();
    for (int i = 0; i < kBatch; ++i) takeBare(bare);
    bareTime += ThreadSecondsSince(start);
    rankedTime += spent;
    ops += kBatch;
    state.SetIterationTime(spent);
  }
  state.counters["ranked_ns"] = rankedTime * 1e9 / static_cast<double>(ops);
  state.counters["bare_ns"] = bareTime * 1e9 / static_cast<double>(ops);
  state.counters["ratio"] = rankedTime / bareTime;
}

template <class M>
void TakeAndRelease(M& mutex) {
  const std::lock_guard guard(mutex);
  benchmark::ClobberMemory();
}

template <class M>
void TakeShared(M& mutex) {
  const std::shared_lock guard(mutex);
  benchmark::ClobberMemory();
}

void PlainMutex(benchmark::State& state) {
  qv::locks::Mutex ranked{qv::locks::Rank::kLeaf, "bench plain"};
  std::mutex bare;
  Compare(state, ranked, bare, TakeAndRelease<qv::locks::Mutex>, TakeAndRelease<std::mutex>);
}
BENCHMARK(PlainMutex)->UseManualTime()->Unit(benchmark::kMicrosecond);

void RecursiveMutex(benchmark::State& state) {
  qv::locks::RecursiveMutex ranked{qv::locks::Rank::kLeaf, "bench recursive"};
  std::recursive_mutex bare;
  Compare(state, ranked, bare, TakeAndRelease<qv::locks::RecursiveMutex>, TakeAndRelease<std::recursive_mutex>);
}
BENCHMARK(RecursiveMutex)->UseManualTime()->Unit(benchmark::kMicrosecond);

void SharedMutexRead(benchmark::State& state) {
  qv::locks::SharedMutex ranked{qv::locks::Rank::kLeaf, "bench shared"};
  std::shared_mutex bare;
  Compare(state, ranked, bare, TakeShared<qv::locks::SharedMutex>, TakeShared<std::shared_mutex>);
}
BENCHMARK(SharedMutexRead)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
