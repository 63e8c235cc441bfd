// The object cache while memory runs out: every allocation of an insert, a
// hit, a removal and a clearing in turn fails, and the cache stays whole.
// A program of its own, as it replaces the allocation functions.
#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <set>
#include <string>

#include "client/core/project/com_cache.h"
#include "platform/system/fake_clock.h"
#include "tests/client/support/failing_allocations.h"

namespace qv::testing {
namespace {

struct Item {
  explicit Item(int v) : value(v) {}
  int value;
};

using ObjectCache = CComCache<CBstr, Item>;

// Whole: Count agrees with the entries ForEach visits, and every one of
// them is found under its key.
void ExpectWhole(ObjectCache& cache, const std::string& where) {
  std::set<std::u16string> keys;
  cache.ForEach([&](const CBstr& key, const RefPtr<Item>&, LONGLONG) { keys.insert(key.Str()); });
  EXPECT_EQ(keys.size(), cache.Count()) << where;
  for (const std::u16string& key : keys) EXPECT_TRUE(cache.Contains(CBstr(key))) << where;
}

// Runs op with allocation 0, 1, 2, ... of it failing until a run no longer
// reaches the failing one; the cache is checked after every failed run.
// Returns how many runs failed.
template <class Op>
int WalkFailures(ObjectCache& cache, const std::string& what, Op op) {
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

TEST(ComCacheMemory, EveryFailedAllocationLeavesTheCacheWhole) {
  qv::sys::FakeClock clock;
  qv::sys::ScopedSystemClock use{clock};
  constexpr int kCapacity = 40;
  ObjectCache cache;
  cache.SetCapacity(kCapacity);
  cache.SetLimit(true);
  cache.SetTouch(true);
  int failures = 0;
  // Enough inserts, hits and removals that the stamp order's storage and
  // the entries' grow and are reused while allocations fail.
  for (int step = 0; step < 300; ++step) {
    clock.Advance(std::chrono::seconds(1));
    const std::string at = "step " + std::to_string(step);
    const RefPtr<Item> item(new Item(step));
    failures += WalkFailures(cache, at + " insert", [&] { cache.Insert(CBstr(static_cast<LONG>(step)), item); });
    // A hit keeps working: at worst its stamp is not renewed.
    failures += WalkFailures(cache, at + " hit", [&] {
      RefPtr<Item> held;
      EXPECT_EQ(cache.Find(CBstr(static_cast<LONG>(step)), held), 0) << at;
    });
    if (step % 3 == 0) {
      failures += WalkFailures(cache, at + " removal", [&] { cache.Remove(CBstr(static_cast<LONG>(step - 7))); });
    }
    if (step % 97 == 96) failures += WalkFailures(cache, at + " clearing", [&] { cache.Clear(); });
    ASSERT_LE(cache.Count(), static_cast<std::size_t>(kCapacity)) << at;
  }
  EXPECT_GT(failures, 0);

  // Nothing was lost from the stamp order: new keys evict every old one.
  for (int n = 0; n < kCapacity; ++n) {
    clock.Advance(std::chrono::seconds(1));
    cache.Insert(CBstr(static_cast<LONG>(100000 + n)), RefPtr<Item>(new Item(n)));
  }
  EXPECT_EQ(cache.Count(), static_cast<std::size_t>(kCapacity));
  for (int step = 0; step < 300; ++step) EXPECT_FALSE(cache.Contains(CBstr(static_cast<LONG>(step)))) << step;
  ExpectWhole(cache, "after new keys");
}

}  // namespace
}  // namespace qv::testing
