/*
 * Runs the stamped cache on a fake wall clock and checks which entry goes when a full cache takes
 * another, how keys compare, who holds references, and how far one eviction search looks. A test
 * sets the time, inserts, and reads the outcome back through Find, where 0 means found and 1 means
 * not found. Reading back is itself a hit, so with touch on the order of the checks influences
 * later evictions. The key hashes are tested on their own as well.
 */
#include "client/core/project/com_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <unordered_set>

#include "client/core/module/module_settings.h"
#include "platform/com/com_ptr.h"
#include "platform/system/fake_clock.h"

namespace {

using namespace std::chrono_literals;

// It has no IsAnyFieldModified, so the plain cache has to compile and evict without asking its
// entries about changes.
struct Item {
  explicit Item(int v) : value(v) {}
  int value;
};

using ObjectCache = CComCache<CBstr, Item>;

class ComCache : public ::testing::Test {
 protected:
  // Sets an absolute time rather than advancing, so a test can also step backwards between
  // inserts.
  void At(std::chrono::seconds sinceEpoch) {
    clock_.SetWallTime(std::chrono::system_clock::time_point(sinceEpoch));
  }
  // Gives -1 when Find fails, so stored values must not be -1. With touch on, a successful call
  // renews the entry's stamp.
  int ValueOf(ObjectCache& cache, const CBstr& key) {
    RefPtr<Item> held;
    return cache.Find(key, held) == 0 ? held->value : -1;
  }

  qv::sys::FakeClock clock_;
  // Takes a reference to clock_, so clock_ must stay declared before it: members are built in this
  // order and destroyed in reverse.
  qv::sys::ScopedSystemClock use_{clock_};
};

TEST_F(ComCache, FullCacheEvictsTheEntryStampedLeastRecently) {
  ObjectCache cache;
  cache.SetCapacity(2);
  cache.SetLimit(true);
  At(100s);
  cache.Insert(u"A", RefPtr<Item>(new Item(1)));
  At(90s);  // stamps need not grow with the inserts
  cache.Insert(u"B", RefPtr<Item>(new Item(2)));
  At(200s);
  cache.Insert(u"C", RefPtr<Item>(new Item(3)));
  EXPECT_EQ(cache.Count(), 2u);
  EXPECT_EQ(ValueOf(cache, u"A"), 1);
  EXPECT_EQ(ValueOf(cache, u"B"), -1) << "the entry stamped 90 goes";
  EXPECT_EQ(ValueOf(cache, u"C"), 3);
}

TEST_F(ComCache, TouchRenewsTheStampOfFoundEntries) {
  struct Case {
    bool touch;
    const char16_t* evicted;
  } cases[] = {{true, u"B"}, {false, u"A"}};
  // The hit at 30 decides the victim. With touch, A moves from 10 to 30 and B at 20 is the oldest;
  // without it, A keeps 10 and goes.
  for (const Case& c : cases) {
    ObjectCache cache;
    cache.SetCapacity(2);
    cache.SetLimit(true);
    cache.SetTouch(c.touch);
    At(10s);
    cache.Insert(u"A", RefPtr<Item>(new Item(1)));
    At(20s);
    cache.Insert(u"B", RefPtr<Item>(new Item(2)));
    At(30s);
    RefPtr<Item> held;
    ASSERT_EQ(cache.Find(u"A", held), 0);
    At(40s);
    cache.Insert(u"C", RefPtr<Item>(new Item(3)));
    EXPECT_EQ(ValueOf(cache, c.evicted), -1) << "touch " << c.touch;
    EXPECT_EQ(cache.Count(), 2u);
  }
}

// Hits far beyond the number of entries, all in the same second: the
// order of the last hits decides, and so it goes on after further hits
// and removals.
TEST_F(ComCache, ManyHitsKeepTheOrderOfTheLastOnes) {
  ObjectCache cache;
  cache.SetCapacity(3);
  cache.SetLimit(true);
  cache.SetTouch(true);
  At(60s);
  for (const char16_t* key : {u"A", u"B", u"C"}) cache.Insert(key, RefPtr<Item>(new Item(0)));
  // The 2000 hits share the stamp 60, so only their sequence can order the entries. Afterwards C
  // is oldest, then B, then A.
  for (int round = 0; round < 1000; ++round) {
    ASSERT_EQ(ValueOf(cache, u"B"), 0);
    ASSERT_EQ(ValueOf(cache, u"A"), 0);
  }
  cache.Insert(u"D", RefPtr<Item>(new Item(0)));
  EXPECT_EQ(ValueOf(cache, u"C"), -1) << "never hit";
  cache.Insert(u"E", RefPtr<Item>(new Item(0)));
  EXPECT_EQ(ValueOf(cache, u"B"), -1) << "hit before A each round";
  // Leaves A and E. The hits that follow put A behind E, F fills the third place, and G then has
  // to evict E.
  cache.Remove(u"D");
  for (int round = 0; round < 1000; ++round) ASSERT_EQ(ValueOf(cache, u"A"), 0);
  cache.Insert(u"F", RefPtr<Item>(new Item(0)));
  cache.Insert(u"G", RefPtr<Item>(new Item(0)));
  EXPECT_EQ(ValueOf(cache, u"E"), -1);
  EXPECT_EQ(ValueOf(cache, u"A"), 0);
  EXPECT_EQ(cache.Count(), 3u);
}

TEST_F(ComCache, EqualStampsEvictTheEarlierEntry) {
  ObjectCache cache;
  cache.SetCapacity(3);
  cache.SetLimit(true);
  At(50s);
  for (const char16_t* key : {u"first", u"second", u"third", u"fourth"}) cache.Insert(key, RefPtr<Item>(new Item(0)));
  EXPECT_EQ(ValueOf(cache, u"first"), -1);
  EXPECT_EQ(ValueOf(cache, u"second"), 0);
}

TEST_F(ComCache, EvictionGoesOnAfter2038) {
  ObjectCache cache;
  cache.SetCapacity(1);
  cache.SetLimit(true);
  // The stamps are 2147483653 and 2147483658, above 2147483647, the largest signed 32-bit value.
  // Held in 32 signed bits they would turn negative.
  At(std::chrono::seconds(0x80000000LL + 5));
  cache.Insert(u"A", RefPtr<Item>(new Item(1)));
  At(std::chrono::seconds(0x80000000LL + 10));
  cache.Insert(u"B", RefPtr<Item>(new Item(2)));
  EXPECT_EQ(cache.Count(), 1u);
  EXPECT_EQ(ValueOf(cache, u"B"), 2);
}

TEST_F(ComCache, KeysDifferingInCaseAreOneEntry) {
  ObjectCache cache;
  cache.Insert(u"Bug|12", RefPtr<Item>(new Item(1)));
  cache.Insert(u"BUG|12", RefPtr<Item>(new Item(2)));  // present already: not replaced
  EXPECT_EQ(cache.Count(), 1u);
  EXPECT_EQ(ValueOf(cache, u"bug|12"), 1);
  cache.Remove(u"bUG|12");
  EXPECT_EQ(cache.Count(), 0u);
  EXPECT_EQ(cbstr_hash()(CBstr(u"abc")), cbstr_hash()(CBstr(u"ABC")));
  // Pins the exact formula: lower case is folded to upper first, so "ab" gives 65 * 5 + 66 = 391.
  EXPECT_EQ(cbstr_hash()(CBstr(u"ab")), static_cast<std::size_t>(u'A' * 5 + u'B'));
}

// The caches place keys by cbstr_key_hash: decimal ids, the commonest
// keys, must spread (h*5+c gives about 8,000 values for these).
TEST(CacheKeyHash, SpreadsDecimalIdsAndIgnoresAsciiCase) {
  std::unordered_set<std::size_t> values;
  for (LONG id = 1; id <= 100000; ++id) values.insert(cbstr_key_hash()(CBstr(id)));
  // Allows at most 10 of the 100000 ids to share a hash with another.
  EXPECT_GE(values.size(), 99990u);
  std::unordered_set<std::size_t> lowBits;  // what a power-of-two table would see
  for (LONG id = 1; id <= 4096; ++id) lowBits.insert(cbstr_key_hash()(CBstr(id)) & 4095);
  // An ideal random spread of 4096 ids over 4096 slots fills about 63 percent of them, some 2590,
  // so the bound sits just below that.
  EXPECT_GE(lowBits.size(), 2500u);
  EXPECT_EQ(cbstr_key_hash()(CBstr(u"Bug|12")), cbstr_key_hash()(CBstr(u"bUG|12")));
  // The keys hold the same characters in another order, which a plain sum of characters could not
  // tell apart.
  EXPECT_NE(cbstr_key_hash()(CBstr(u"BUG|12")), cbstr_key_hash()(CBstr(u"BUG|21")));
}

TEST_F(ComCache, FindOfAMissingKeyEmptiesTheHolder) {
  ObjectCache cache;
  // Starts out non-null so that the miss can be seen to clear it.
  RefPtr<Item> held(new Item(9));
  EXPECT_EQ(cache.Find(u"missing", held), 1);
  EXPECT_EQ(held.get(), nullptr);
}

TEST_F(ComCache, EntriesShareTheirObjects) {
  ObjectCache cache;
  RefPtr<Item> item(new Item(4));
  cache.Insert(u"k", item);
  // One reference is the test's own and one the cache's; a successful Find adds a third for as
  // long as its holder lives.
  EXPECT_EQ(item.UseCount(), 2);
  {
    RefPtr<Item> held;
    cache.Find(u"k", held);
    EXPECT_EQ(held.get(), item.get());
    EXPECT_EQ(item.UseCount(), 3);
  }
  cache.Remove(u"k");
  EXPECT_EQ(item.UseCount(), 1);
}

TEST_F(ComCache, WithoutTheLimitTheCacheGrows) {
  ObjectCache cache;
  // A capacity alone evicts nothing; it takes effect once SetLimit(true) is called.
  cache.SetCapacity(2);
  for (int i = 0; i < 5; ++i) cache.Insert(CBstr(static_cast<LONG>(i)), RefPtr<Item>(new Item(i)));
  EXPECT_EQ(cache.Count(), 5u);
}

TEST_F(ComCache, NothingIsCachedWhileCachingIsOff) {
  qv::core::ModuleSettings& settings = qv::core::Settings();
  // The settings outlive this test, so the old value must be put back. The checks made while
  // caching is off are EXPECT, because a failing ASSERT would return before the restore.
  const LONG previous = settings.enableObjectCache;
  ObjectCache cache;
  cache.Insert(u"kept", RefPtr<Item>(new Item(1)));
  settings.enableObjectCache = 0;
  cache.Insert(u"k", RefPtr<Item>(new Item(2)));
  RefPtr<Item> held(new Item(3));
  EXPECT_EQ(cache.Find(u"kept", held), 1);
  EXPECT_EQ(held->value, 3) << "the holder is left alone";
  // Has no effect while caching is off: the entry is found again below.
  cache.Remove(u"kept");
  // Must come before the last two checks, since Find reports 1 for every key while caching is off.
  settings.enableObjectCache = previous;
  EXPECT_EQ(ValueOf(cache, u"k"), -1);
  EXPECT_EQ(ValueOf(cache, u"kept"), 1);
}

// An interface pointer for the list caches.
class Counted : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  // Never deletes, as the object lives on the test's stack; the count starts at 1 for the test
  // itself.
  ULONG Release() override { return --refs; }
  ULONG refs = 1;
};

TEST_F(ComCache, InterfaceValuesAreReferencedWhileCached) {
  Counted list;
  {
    CComCache<CBstr, IUnknown, CComPtr<IUnknown>> cache;
    cache.Insert(u"list", CComPtr<IUnknown>(&list));
    EXPECT_EQ(list.refs, 2u);
    CComPtr<IUnknown> held;
    EXPECT_EQ(cache.Find(u"LIST", held), 0);
    EXPECT_EQ(held.get(), &list);
    EXPECT_EQ(list.refs, 3u);
  }
  // Leaving the block destroys both the holder and the cache, and each gives its reference back.
  EXPECT_EQ(list.refs, 1u);
}

// The preferring eviction the object caches build on.
class Probe : public ObjectCache {
 public:
  // Passes both predicates on and returns whether an entry went. The first sees the holder and the
  // stamp, the second only the holder.
  template <class Preferred, class Allowed>
  bool Evict(Preferred preferred, Allowed allowed) {
    return EvictPreferring(preferred, allowed);
  }
};

// The search of an eviction looks at a bounded number of entries, whatever
// the number of entries and whatever they answer, and a search that stops
// with candidates left goes on where it stopped.
TEST_F(ComCache, AnEvictionLooksAtABoundedNumberOfEntries) {
  struct Case {
    const char* what;
    bool allowed;  // nothing is preferred
  };
  const Case cases[] = {{"every entity held", true}, {"every entity unsaved", false}};
  for (const Case& c : cases) {
    Probe cache;
    At(1000s);
    // No limit is set, so all 10000 entries stay and only the explicit Evict calls below can
    // remove one.
    for (int i = 0; i < 10000; ++i) cache.Insert(CBstr(static_cast<LONG>(i)), RefPtr<Item>(new Item(i)));
    // Counts the calls of both predicates together, and is reset before each search.
    int looked = 0;
    auto preferred = [&](const RefPtr<Item>&, LONGLONG) {
      ++looked;
      return false;
    };
    auto allowed = [&](const RefPtr<Item>&) {
      ++looked;
      return c.allowed;
    };
    int searches = 0;
    bool evicted = false;
    // The cap on searches ends the loop in the unsaved case, where no search can ever succeed.
    while (!evicted && searches < 1000) {
      looked = 0;
      evicted = cache.Evict(preferred, allowed);
      ++searches;
      EXPECT_LE(looked, 200) << c.what << ", search " << searches;
    }
    EXPECT_EQ(evicted, c.allowed) << c.what;
    if (c.allowed) {
      EXPECT_FALSE(cache.Contains(CBstr(static_cast<LONG>(0)))) << c.what << ": the oldest allowed went";
      // The first search must not fall back to an allowed entry while a preferred one could still
      // lie among those not yet looked at.
      EXPECT_GT(searches, 1) << c.what;
    }
  }
}

}  // namespace
