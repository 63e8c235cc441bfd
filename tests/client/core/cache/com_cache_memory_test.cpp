// The object caches while memory runs out: every allocation of an insert,
// a hit, a removal and a clearing in turn fails, and the cache stays whole.
// A program of its own, as it replaces the allocation functions.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <new>
#include <set>
#include <string>

#include "client/core/project/com_cache.h"
#include "client/core/project/disp_cache.h"
#include "platform/system/fake_clock.h"
#include "tests/client/support/failing_allocations.h"

namespace qv::testing {
namespace {

struct Item {
  explicit Item(int v) : value(v) {}
  bool IsAnyFieldModified() const { return false; }
  int value;
};

constexpr int kSteps = 300;

CBstr KeyOf(int n) { return CBstr(static_cast<LONG>(n)); }

// Whole: Count agrees with the entries ForEach visits, and a key is found
// exactly when ForEach visits it.
template <class Cache>
void ExpectWhole(Cache& cache, const std::string& where) {
  std::set<std::u16string> listed;
  cache.ForEach([&](const CBstr& key, const RefPtr<Item>&, LONGLONG) { listed.insert(key.Str()); });
  ASSERT_EQ(listed.size(), cache.Count()) << where;
  for (int n = 0; n < kSteps; ++n) {
    ASSERT_EQ(cache.Contains(KeyOf(n)), listed.count(KeyOf(n).Str()) == 1) << where << ", key " << n;
  }
}

// Runs op with allocation 0, 1, 2, ... of it failing until a run no longer
// reaches the failing one; the cache is checked after every failed run.
// Returns how many runs failed.
template <class Cache, class Op>
int WalkFailures(Cache& cache, const std::string& what, Op op) {
  int failures = 0;
  for (long failAt = 0; failAt < 200; ++failAt) {
    bool fired = false;
    {
      const FailingAllocationAt failing(failAt);
      try {
        op();
      } catch (const std::bad_alloc&) {
      }
      fired = failing.Fired();
    }
    if (!fired) break;
    ++failures;
    ExpectWhole(cache, what + ", allocation " + std::to_string(failAt));
  }
  return failures;
}

// Inserts, hits, removals and now and then a clearing, each walked through
// its failing allocations, enough of them that the stamp order's storage
// and the entries grow and are reused while allocations fail. Every third
// entity is held elsewhere, so the object cache sets entries aside.
template <class Cache>
void RunWhileMemoryRunsOut(Cache& cache) {
  qv::sys::FakeClock clock;
  qv::sys::ScopedSystemClock use{clock};
  constexpr int kCapacity = 40;
  cache.SetCapacity(kCapacity);
  cache.SetLimit(true);
  cache.SetTouch(true);
  std::map<int, RefPtr<Item>> held;
  int failures = 0;
  for (int step = 0; step < kSteps; ++step) {
    clock.Advance(std::chrono::seconds(1));
    const std::string at = "step " + std::to_string(step);
    const RefPtr<Item> item(new Item(step));
    if (step % 3 == 0) held.emplace(step, item);
    held.erase(step - 20);
    failures += WalkFailures(cache, at + " insert", [&] { cache.Insert(KeyOf(step), item); });
    // A hit keeps working: at worst its stamp is not renewed.
    failures += WalkFailures(cache, at + " hit", [&] {
      RefPtr<Item> found;
      EXPECT_EQ(cache.Find(KeyOf(step), found), 0) << at;
    });
    if (step % 3 == 0) failures += WalkFailures(cache, at + " removal", [&] { cache.Remove(KeyOf(step - 7)); });
    if (step % 97 == 96) failures += WalkFailures(cache, at + " clearing", [&] { cache.Clear(); });
    ASSERT_LE(cache.Count(), static_cast<std::size_t>(kCapacity)) << at;
  }
  EXPECT_GT(failures, 0);

  // Nothing was lost from the stamp order: new keys evict every old one.
  held.clear();
  for (int n = 0; n < kCapacity; ++n) {
    clock.Advance(std::chrono::seconds(1));
    cache.Insert(KeyOf(100000 + n), RefPtr<Item>(new Item(n)));
  }
  EXPECT_EQ(cache.Count(), static_cast<std::size_t>(kCapacity));
  ExpectWhole(cache, "after new keys");
  for (int n = 0; n < kSteps; ++n) EXPECT_FALSE(cache.Contains(KeyOf(n))) << n;
}

TEST(ComCacheMemory, EveryFailedAllocationLeavesTheCacheWhole) {
  CComCache<CBstr, Item> cache;
  RunWhileMemoryRunsOut(cache);
}

TEST(ComCacheMemory, EveryFailedAllocationLeavesTheObjectCacheWhole) {
  CDispCacheOf<Item> cache;
  RunWhileMemoryRunsOut(cache);
}

}  // namespace
}  // namespace qv::testing
