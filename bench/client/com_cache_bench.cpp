// The keyed object cache at the sizes a project reaches and beyond, each
// figure beside a plain std::unordered_map doing the same work on the same
// keys, measured in alternating batches within one run:
// - a lookup in random order (with touch, as the object caches run) costs
//   about the same per record from 1k to 1M records;
// - an insert into a full cache costs the same whatever its capacity, also
//   when every entity in it is held elsewhere (nothing is free to evict)
//   or one in 16 is; that holds for the worst single insert of a run as
//   well as for the mean, the first insert into the full cache included.
// The summary at the end gives each cost at the largest size over its cost
// at the smallest, for the cache and for the plain map.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/thread_clock.h"
#include "client/core/project/disp_cache.h"

namespace {

using qv::bench::ThreadSeconds;
using qv::bench::ThreadSecondsSince;

struct Entity {
  bool IsAnyFieldModified() const { return false; }
  int id = 0;
};

using Cache = CDispCacheOf<Entity>;
using PlainMap = std::unordered_map<std::u16string, RefPtr<Entity>>;

// Entity ids as the caches key them: decimal texts.
std::vector<CBstr> Keys(std::size_t from, std::size_t count) {
  std::vector<CBstr> keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) keys.emplace_back(static_cast<LONG>(from + i));
  return keys;
}

std::vector<std::size_t> Shuffled(std::size_t count, std::uint32_t seed) {
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(seed));
  return order;
}

void Configure(Cache& cache, std::size_t capacity) {
  cache.SetCapacity(capacity);
  cache.SetLimit(true);
  cache.SetTouch(true);
}

// Per-operation times of one benchmark: the cache's and the plain map's;
// for inserts also the cache's worst single insert.
struct Figures {
  double cache_ns = 0;
  double plain_ns = 0;
  double worst_ns = 0;
};
std::map<std::string, std::map<std::int64_t, Figures>>& Results() {
  static std::map<std::string, std::map<std::int64_t, Figures>> results;
  return results;
}

void Report(benchmark::State& state, const char* name, double cache_s, double plain_s, std::size_t ops,
            double worst_s = 0) {
  const double cache_ns = cache_s * 1e9 / static_cast<double>(ops);
  const double plain_ns = plain_s * 1e9 / static_cast<double>(ops);
  state.counters["cache_ns"] = cache_ns;
  state.counters["plain_ns"] = plain_ns;
  state.counters["ratio"] = cache_ns / plain_ns;
  if (worst_s > 0) state.counters["worst_ns"] = worst_s * 1e9;
  Results()[name][state.range(0)] = {cache_ns, plain_ns, worst_s * 1e9};
}

// What one reading of the thread's clock costs, so that an insert timed on
// its own can be told without it.
double ClockReadingSeconds() {
  static const double cost = [] {
    constexpr int kReadings = 100000;
    const double start = ThreadSeconds();
    double last = start;
    for (int i = 0; i < kReadings; ++i) last = ThreadSeconds();
    return (last - start) / kReadings;
  }();
  return cost;
}


constexpr std::size_t kBatch = 4096;

void RandomLookup(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::vector<CBstr> keys = Keys(1, size);
  Cache cache;
  Configure(cache, size);
  PlainMap plain;
  plain.reserve(size);
  for (const CBstr& key : keys) {
    RefPtr<Entity> entity(new Entity());
    cache.Insert(key, entity);
    plain.emplace(std::u16string(key.View()), entity);
  }
  // The keys to look up, in random order, laid out in the order they are
  // used, so that reading them is not what grows with the size.
  std::vector<CBstr> lookups;
  std::vector<std::u16string> plainLookups;
  for (std::size_t i : Shuffled(size, 7)) {
    lookups.push_back(keys[i]);
    plainLookups.emplace_back(keys[i].View());
  }
  std::size_t next = 0;
  double cacheTime = 0;
  double plainTime = 0;
  std::size_t ops = 0;
  RefPtr<Entity> held;
  for (auto _ : state) {
    const std::size_t n = std::min(kBatch, size - next);
    auto start = ThreadSeconds();
    for (std::size_t i = next; i < next + n; ++i) benchmark::DoNotOptimize(cache.Find(lookups[i], held));
    const double spent = ThreadSecondsSince(start);
    start = ThreadSeconds();
    for (std::size_t i = next; i < next + n; ++i) {
      const auto found = plain.find(plainLookups[i]);
      if (found != plain.end()) held = found->second;
      benchmark::DoNotOptimize(held.get());
    }
    plainTime += ThreadSecondsSince(start);
    cacheTime += spent;
    ops += n;
    state.SetIterationTime(spent);
    next = next + n == size ? 0 : next + n;
  }
  Report(state, "lookup in random order", cacheTime, plainTime, ops);
}
BENCHMARK(RandomLookup)->RangeMultiplier(10)->Range(1000, 1000000)->UseManualTime()->Unit(benchmark::kNanosecond);

// held_every: 1 holds every entity elsewhere, 16 one in 16, 0 none.
void InsertIntoFullCache(benchmark::State& state, const char* name, std::size_t heldEvery) {
  const auto capacity = static_cast<std::size_t>(state.range(0));
  Cache cache;
  Configure(cache, capacity);
  PlainMap plain;
  plain.reserve(capacity);
  std::deque<RefPtr<Entity>> held;
  std::size_t nextId = 1;
  auto make = [&] {
    RefPtr<Entity> entity(new Entity());
    if (heldEvery && nextId % heldEvery == 0) held.push_back(entity);
    return entity;
  };
  for (std::size_t i = 0; i < capacity; ++i, ++nextId) {
    const CBstr key(static_cast<LONG>(nextId));
    RefPtr<Entity> entity = make();
    cache.Insert(key, entity);
    plain.emplace(std::u16string(key.View()), entity);
  }
  // The plain map keeps its size by dropping its oldest key, as the cache
  // keeps its capacity by evicting.
  std::size_t plainOldest = 1;
  double cacheTime = 0;
  double plainTime = 0;
  double worst = 0;
  std::size_t ops = 0;
  const double reading = ClockReadingSeconds();
  for (auto _ : state) {
    const std::vector<CBstr> keys = Keys(nextId, kBatch);
    std::vector<RefPtr<Entity>> entities;
    entities.reserve(kBatch);
    for (std::size_t i = 0; i < kBatch; ++i, ++nextId) entities.push_back(make());
    // The entities held longest are let go, as forms are closed; with every
    // entity held, all that the cache can hold stay held.
    while (held.size() > capacity) held.pop_front();
    std::vector<std::u16string> plainKeys;
    plainKeys.reserve(kBatch);
    for (const CBstr& key : keys) plainKeys.emplace_back(key.View());
    // Every insert is timed on its own, for the worst one; the batch's
    // time less one clock reading per insert gives the mean.
    const double batchStart = ThreadSeconds();
    double before = batchStart;
    for (std::size_t i = 0; i < kBatch; ++i) {
      cache.Insert(keys[i], entities[i]);
      const double after = ThreadSeconds();
      worst = std::max(worst, after - before - reading);
      before = after;
    }
    const double spent = std::max(0.0, before - batchStart - reading * static_cast<double>(kBatch));
    double start = ThreadSeconds();
    for (std::size_t i = 0; i < kBatch; ++i) {
      plain.erase(std::u16string(CBstr(static_cast<LONG>(plainOldest++)).View()));
      plain.emplace(std::move(plainKeys[i]), entities[i]);
    }
    plainTime += ThreadSecondsSince(start);
    cacheTime += spent;
    ops += kBatch;
    state.SetIterationTime(spent);
  }
  Report(state, name, cacheTime, plainTime, ops, worst);
}
BENCHMARK_CAPTURE(InsertIntoFullCache, all_held, "insert, every entity held", 1)
    ->RangeMultiplier(10)->Range(100, 1000000)->UseManualTime();
BENCHMARK_CAPTURE(InsertIntoFullCache, one_in_16_held, "insert, one in 16 held", 16)
    ->RangeMultiplier(10)->Range(100, 1000000)->UseManualTime();
BENCHMARK_CAPTURE(InsertIntoFullCache, none_held, "insert, none held", 0)
    ->RangeMultiplier(10)->Range(100, 1000000)->UseManualTime();

void PrintSummary() {
  std::printf("\n%-28s %12s %12s %12s %12s %16s\n", "growth, largest/smallest", "cache", "plain map", "cache ns",
              "plain ns", "worst insert ns");
  for (const auto& [name, bySize] : Results()) {
    if (bySize.size() < 2) continue;
    const Figures& small = bySize.begin()->second;
    const Figures& large = bySize.rbegin()->second;
    std::printf("%-28s %11.2fx %11.2fx %5.0f..%-6.0f %5.0f..%-6.0f", name.c_str(), large.cache_ns / small.cache_ns,
                large.plain_ns / small.plain_ns, small.cache_ns, large.cache_ns, small.plain_ns, large.plain_ns);
    if (large.worst_ns > 0) std::printf(" %7.0f..%-8.0f", small.worst_ns, large.worst_ns);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
