// The keyed object cache at the sizes a project reaches and beyond, each
// figure beside a plain std::unordered_map doing the same work on the same
// keys, measured in alternating batches within one run:
// - a lookup in random order (with touch, as the object caches run) costs
//   about the same per record from 1k to 1M records;
// - an insert into a full cache costs the same whatever its capacity, also
//   when every entity in it is held elsewhere (nothing is free to evict)
//   or one in 16 is; so does the worst single insert of a long run of them,
//   the first insert into the full cache included;
// - the worst single insert into a cache of unsaved entities, which must
//   grow past its capacity as none may go, beside the worst insert of a
//   plain map growing by the same inserts.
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
  bool IsAnyFieldModified() const { return unsaved; }
  bool unsaved = false;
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

// Per-operation times of one benchmark: the cache's and the plain map's.
struct Figures {
  double cache_ns = 0;
  double plain_ns = 0;
};
std::map<std::string, std::map<std::int64_t, Figures>>& Results() {
  static std::map<std::string, std::map<std::int64_t, Figures>> results;
  return results;
}
// The worst single insert, by held mode and capacity.
std::map<std::string, std::map<std::int64_t, double>>& WorstResults() {
  static std::map<std::string, std::map<std::int64_t, double>> results;
  return results;
}

void Report(benchmark::State& state, const char* name, double cache_s, double plain_s, std::size_t ops) {
  const double cache_ns = cache_s * 1e9 / static_cast<double>(ops);
  const double plain_ns = plain_s * 1e9 / static_cast<double>(ops);
  state.counters["cache_ns"] = cache_ns;
  state.counters["plain_ns"] = plain_ns;
  state.counters["ratio"] = cache_ns / plain_ns;
  Results()[name][state.range(0)] = {cache_ns, plain_ns};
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
  std::size_t ops = 0;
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
    auto start = ThreadSeconds();
    for (std::size_t i = 0; i < kBatch; ++i) cache.Insert(keys[i], entities[i]);
    const double spent = ThreadSecondsSince(start);
    start = ThreadSeconds();
    for (std::size_t i = 0; i < kBatch; ++i) {
      plain.erase(std::u16string(CBstr(static_cast<LONG>(plainOldest++)).View()));
      plain.emplace(std::move(plainKeys[i]), entities[i]);
    }
    plainTime += ThreadSecondsSince(start);
    cacheTime += spent;
    ops += kBatch;
    state.SetIterationTime(spent);
  }
  Report(state, name, cacheTime, plainTime, ops);
}
BENCHMARK_CAPTURE(InsertIntoFullCache, all_held, "insert, every entity held", 1)
    ->RangeMultiplier(10)->Range(100, 1000000)->UseManualTime();
BENCHMARK_CAPTURE(InsertIntoFullCache, one_in_16_held, "insert, one in 16 held", 16)
    ->RangeMultiplier(10)->Range(100, 1000000)->UseManualTime();
BENCHMARK_CAPTURE(InsertIntoFullCache, none_held, "insert, none held", 0)
    ->RangeMultiplier(10)->Range(100, 1000000)->UseManualTime();

// The worst single insert: a full cache takes kTimedInserts inserts, each
// timed on its own, and this is done kRounds times over a cache filled
// afresh. A clock on a shared virtual machine now and then jumps by
// milliseconds (the thread's time included); the same insert of every
// round taking long is the insert's own cost, so each insert counts with
// its shortest time over the rounds, and the worst of those is reported.
// kTimedInserts goes well past where a search that stopped early has
// gone through a million held entries.
constexpr std::size_t kTimedInserts = 1 << 16;
constexpr int kRounds = 3;

// What one reading of the thread's clock costs, taken off each timing.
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

void WorstInsert(benchmark::State& state, const char* name, std::size_t heldEvery) {
  const auto capacity = static_cast<std::size_t>(state.range(0));
  const double reading = ClockReadingSeconds();
  std::vector<double> shortest(kTimedInserts, 1e9);
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      Cache cache;
      Configure(cache, capacity);
      std::deque<RefPtr<Entity>> held;
      const std::vector<CBstr> keys = Keys(1, capacity + kTimedInserts);
      std::vector<RefPtr<Entity>> entities;
      entities.reserve(keys.size());
      for (std::size_t i = 0; i < keys.size(); ++i) {
        entities.emplace_back(new Entity());
        if (heldEvery && (i + 1) % heldEvery == 0) held.push_back(entities.back());
      }
      for (std::size_t i = 0; i < capacity; ++i) cache.Insert(keys[i], entities[i]);
      // Only the cache and the held ones keep the entities from here on.
      for (std::size_t i = 0; i < capacity; ++i) entities[i] = RefPtr<Entity>();
      double before = ThreadSeconds();
      for (std::size_t i = 0; i < kTimedInserts; ++i) {
        cache.Insert(keys[capacity + i], entities[capacity + i]);
        entities[capacity + i] = RefPtr<Entity>();
        const double after = ThreadSeconds();
        shortest[i] = std::min(shortest[i], after - before - reading);
        before = after;
      }
      benchmark::DoNotOptimize(cache.Count());
    }
  }
  const double worst = *std::max_element(shortest.begin(), shortest.end());
  state.counters["worst_ns"] = worst * 1e9;
  WorstResults()[name][state.range(0)] = worst * 1e9;
}
BENCHMARK_CAPTURE(WorstInsert, all_held, "every entity held", 1)->RangeMultiplier(10)->Range(100, 1000000)->Iterations(1);
BENCHMARK_CAPTURE(WorstInsert, one_in_16_held, "one in 16 held", 16)->RangeMultiplier(10)->Range(100, 1000000)->Iterations(1);
BENCHMARK_CAPTURE(WorstInsert, none_held, "none held", 0)->RangeMultiplier(10)->Range(100, 1000000)->Iterations(1);

// The worst single insert into a cache that must grow: every entity has
// unsaved changes, so nothing may be evicted, and the cache's arrays grow
// within the timed inserts at every capacity (they double). Beside it a
// plain map filled to the same size takes the same inserts; both timed as
// WorstInsert times them.
void WorstGrowingInsert(benchmark::State& state) {
  const auto capacity = static_cast<std::size_t>(state.range(0));
  const double reading = ClockReadingSeconds();
  std::vector<double> cacheShortest(kTimedInserts, 1e9);
  std::vector<double> plainShortest(kTimedInserts, 1e9);
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const std::vector<CBstr> keys = Keys(1, capacity + kTimedInserts);
      std::vector<std::u16string> plainKeys;
      plainKeys.reserve(keys.size());
      std::vector<RefPtr<Entity>> entities;
      entities.reserve(keys.size());
      for (const CBstr& key : keys) {
        plainKeys.emplace_back(key.View());
        entities.emplace_back(new Entity{true});
      }
      Cache cache;
      Configure(cache, capacity);
      PlainMap plain;
      for (std::size_t i = 0; i < capacity; ++i) {
        cache.Insert(keys[i], entities[i]);
        plain.emplace(plainKeys[i], entities[i]);
      }
      double before = ThreadSeconds();
      for (std::size_t i = 0; i < kTimedInserts; ++i) {
        cache.Insert(keys[capacity + i], entities[capacity + i]);
        const double after = ThreadSeconds();
        cacheShortest[i] = std::min(cacheShortest[i], after - before - reading);
        before = after;
      }
      before = ThreadSeconds();
      for (std::size_t i = 0; i < kTimedInserts; ++i) {
        plain.emplace(std::move(plainKeys[capacity + i]), entities[capacity + i]);
        const double after = ThreadSeconds();
        plainShortest[i] = std::min(plainShortest[i], after - before - reading);
        before = after;
      }
      benchmark::DoNotOptimize(cache.Count());
      benchmark::DoNotOptimize(plain.size());
    }
  }
  const double cacheWorst = *std::max_element(cacheShortest.begin(), cacheShortest.end());
  const double plainWorst = *std::max_element(plainShortest.begin(), plainShortest.end());
  state.counters["worst_ns"] = cacheWorst * 1e9;
  state.counters["plain_worst_ns"] = plainWorst * 1e9;
  WorstResults()["growing, all unsaved"][state.range(0)] = cacheWorst * 1e9;
  WorstResults()["growing, plain map"][state.range(0)] = plainWorst * 1e9;
}
BENCHMARK(WorstGrowingInsert)->RangeMultiplier(10)->Range(100, 1000000)->Iterations(1);

void PrintSummary() {
  std::printf("\n%-28s %12s %12s %12s %12s\n", "growth, largest/smallest", "cache", "plain map", "cache ns", "plain ns");
  for (const auto& [name, bySize] : Results()) {
    if (bySize.size() < 2) continue;
    const Figures& small = bySize.begin()->second;
    const Figures& large = bySize.rbegin()->second;
    std::printf("%-28s %11.2fx %11.2fx %5.0f..%-6.0f %5.0f..%-6.0f\n", name.c_str(), large.cache_ns / small.cache_ns,
                large.plain_ns / small.plain_ns, small.cache_ns, large.cache_ns, small.plain_ns, large.plain_ns);
  }
  if (WorstResults().empty()) return;
  std::printf("\n%-28s %10s %14s\n", "worst insert timed alone", "capacity", "ns");
  for (const auto& [name, bySize] : WorstResults()) {
    for (const auto& [size, worst] : bySize) {
      std::printf("%-28s %10lld %14.0f\n", name.c_str(), static_cast<long long>(size), worst);
    }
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
