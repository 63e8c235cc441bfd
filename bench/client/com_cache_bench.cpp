// The keyed object cache at the capacities the project caches reach: an
// insert into a full cache evicts the entry stamped least recently, and a
// find with touch renews a stamp. Both must stay cheap as the capacity
// grows (no walk over every entry).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "client/core/project/com_cache.h"

namespace {

struct Entity {
  int id = 0;
};

std::vector<CBstr> Keys(int count) {
  std::vector<CBstr> keys;
  keys.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) keys.emplace_back(u"BUG|" + std::u16string(CBstr(static_cast<LONG>(i)).View()));
  return keys;
}

void InsertIntoFullCache(benchmark::State& state) {
  const int capacity = static_cast<int>(state.range(0));
  const std::vector<CBstr> keys = Keys(capacity * 2);
  CComCache<CBstr, Entity> cache;
  cache.SetCapacity(static_cast<std::size_t>(capacity));
  cache.SetLimit(true);
  cache.SetTouch(true);
  const RefPtr<Entity> entity(new Entity());
  for (int i = 0; i < capacity; ++i) cache.Insert(keys[static_cast<std::size_t>(i)], entity);
  std::size_t next = static_cast<std::size_t>(capacity);
  for (auto _ : state) {
    cache.Insert(keys[next], entity);  // evicts one entry
    next = next + 1 == keys.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(InsertIntoFullCache)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);

void FindWithTouch(benchmark::State& state) {
  const int capacity = static_cast<int>(state.range(0));
  const std::vector<CBstr> keys = Keys(capacity);
  CComCache<CBstr, Entity> cache;
  cache.SetCapacity(static_cast<std::size_t>(capacity));
  cache.SetLimit(true);
  cache.SetTouch(true);
  const RefPtr<Entity> entity(new Entity());
  for (const CBstr& key : keys) cache.Insert(key, entity);
  std::size_t next = 0;
  RefPtr<Entity> held;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache.Find(keys[next], held));
    next = next + 1 == keys.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FindWithTouch)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace
