#include "client/core/project/disp_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system/fake_clock.h"
#include "tests/client/core/cache/linked_stamp_order.h"

namespace {

struct FakeEntity {
  explicit FakeEntity(bool modified = false) : modified_(modified) {}
  bool IsAnyFieldModified() const { return modified_; }
  bool modified_;
};

TEST(DispCache, CapacitiesByTable) {
  struct Case {
    const char16_t* table;
    std::optional<ULONG> capacity;
  };
  const Case cases[] = {
      {u"BUG", 200}, {u"step", 2000}, {u"CONDITION", std::nullopt}, {u"STEP_PARAMS", 3000},
      {u"KDW_KPIS", 1000}, {u"ANYTHING", 50}, {u"", 50},
  };
  for (const Case& c : cases) EXPECT_EQ(ObjectCacheCapacity(CBstr(c.table)), c.capacity);
}

class DispCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cache_.SetCapacity(3);
    cache_.SetLimit(true);
    cache_.SetTouch(true);
  }
  // Each insert one second after the previous, so stamps order them.
  void Put(const char16_t* key, const RefPtr<FakeEntity>& entity) {
    clock_.Advance(std::chrono::seconds(1));
    cache_.Insert(CBstr(key), entity);
  }
  bool Has(const char16_t* key) {
    RefPtr<FakeEntity> found;
    return cache_.Find(CBstr(key), found) == 0;
  }

  qv::sys::FakeClock clock_;
  qv::sys::ScopedSystemClock use_{clock_};
  CDispCacheOf<FakeEntity> cache_;
};

TEST_F(DispCacheTest, EvictsTheOldestFreeEntity) {
  RefPtr<FakeEntity> heldElsewhere(new FakeEntity());
  Put(u"held", heldElsewhere);
  Put(u"modified", RefPtr<FakeEntity>(new FakeEntity(true)));
  Put(u"free", RefPtr<FakeEntity>(new FakeEntity()));
  Put(u"new", RefPtr<FakeEntity>(new FakeEntity()));
  EXPECT_EQ(cache_.Count(), 3u);
  EXPECT_TRUE(Has(u"held"));
  EXPECT_TRUE(Has(u"modified"));
  EXPECT_FALSE(Has(u"free"));
  EXPECT_TRUE(Has(u"new"));
}

TEST_F(DispCacheTest, AKeyAlreadyThereEvictsNothing) {
  Put(u"a", RefPtr<FakeEntity>(new FakeEntity()));
  Put(u"b", RefPtr<FakeEntity>(new FakeEntity()));
  Put(u"c", RefPtr<FakeEntity>(new FakeEntity()));
  Put(u"b", RefPtr<FakeEntity>(new FakeEntity()));
  EXPECT_EQ(cache_.Count(), 3u);
  EXPECT_TRUE(Has(u"a"));
}

TEST_F(DispCacheTest, WithNothingFreeTheOldestGoesAnyway) {
  RefPtr<FakeEntity> a(new FakeEntity());
  RefPtr<FakeEntity> b(new FakeEntity());
  Put(u"a", a);
  Put(u"b", b);
  Put(u"m", RefPtr<FakeEntity>(new FakeEntity(true)));
  Put(u"c", RefPtr<FakeEntity>(new FakeEntity()));
  EXPECT_EQ(cache_.Count(), 3u);  // the limit holds
  EXPECT_FALSE(Has(u"a"));
  EXPECT_TRUE(Has(u"b"));
  EXPECT_EQ(a.UseCount(), 1);  // the cache let go of its copy
}

// With nothing free, the fallback takes the oldest entry without unsaved
// changes, even a held one; an entity with unsaved changes never goes, even
// when that leaves the cache above its capacity.
TEST_F(DispCacheTest, UnsavedEntitiesAreNeverEvicted) {
  struct Case {
    const char* name;
    bool modified[3];  // of the entries put first, second, third; all held elsewhere
    std::vector<const char16_t*> evicted;
  };
  const Case cases[] = {
      {"oldest unsaved", {true, false, false}, {u"e1"}},
      {"two oldest unsaved", {true, true, false}, {u"e2"}},
      {"all unsaved", {true, true, true}, {}},
  };
  const char16_t* keys[] = {u"e0", u"e1", u"e2"};
  for (const Case& c : cases) {
    CDispCacheOf<FakeEntity> cache;
    cache.SetCapacity(3);
    cache.SetLimit(true);
    cache.SetTouch(true);
    std::vector<RefPtr<FakeEntity>> held;
    for (int i = 0; i < 3; ++i) {
      clock_.Advance(std::chrono::seconds(1));
      // Only the cache holds the unsaved ones: eviction would destroy them.
      RefPtr<FakeEntity> entity(new FakeEntity(c.modified[i]));
      if (!c.modified[i]) held.push_back(entity);
      cache.Insert(CBstr(keys[i]), entity);
    }
    clock_.Advance(std::chrono::seconds(1));
    cache.Insert(CBstr(u"new"), RefPtr<FakeEntity>(new FakeEntity()));
    EXPECT_EQ(cache.Count(), 4 - c.evicted.size()) << c.name;
    for (const char16_t* key : keys) {
      RefPtr<FakeEntity> found;
      const bool gone = std::find(c.evicted.begin(), c.evicted.end(), std::u16string_view(key)) != c.evicted.end();
      EXPECT_EQ(cache.Find(CBstr(key), found), gone ? 1 : 0) << c.name;
    }
  }
}

TEST_F(DispCacheTest, ACacheAboveItsCapacityShrinksOnceChangesAreSaved) {
  std::vector<RefPtr<FakeEntity>> unsaved;
  for (const char16_t* key : {u"a", u"b", u"c", u"d"}) {
    unsaved.emplace_back(new FakeEntity(true));
    Put(key, unsaved.back());
  }
  EXPECT_EQ(cache_.Count(), 4u);
  for (RefPtr<FakeEntity>& entity : unsaved) entity->modified_ = false;
  unsaved.clear();
  Put(u"e", RefPtr<FakeEntity>(new FakeEntity()));
  EXPECT_EQ(cache_.Count(), 3u);
  EXPECT_FALSE(Has(u"a"));
  EXPECT_FALSE(Has(u"b"));
  EXPECT_TRUE(Has(u"c"));
  EXPECT_TRUE(Has(u"e"));
}

// A search sets aside the entries it refuses; one whose holder has let go
// since is found again and, being older, goes before a younger free one.
TEST_F(DispCacheTest, AnEntityLetGoAfterARefusalIsEvictedAgainInStampOrder) {
  RefPtr<FakeEntity> a(new FakeEntity());
  Put(u"a", a);
  Put(u"b", RefPtr<FakeEntity>(new FakeEntity()));
  Put(u"c", RefPtr<FakeEntity>(new FakeEntity()));
  Put(u"d", RefPtr<FakeEntity>(new FakeEntity()));  // a is held: b goes, a is set aside
  EXPECT_FALSE(Has(u"b"));
  std::vector<std::u16string> order;
  cache_.ForEach([&](const CBstr& key, const RefPtr<FakeEntity>&, LONGLONG) { order.emplace_back(key.View()); });
  EXPECT_EQ(order, (std::vector<std::u16string>{u"a", u"c", u"d"})) << "oldest stamp first, set aside or not";
  a = RefPtr<FakeEntity>();
  Put(u"e", RefPtr<FakeEntity>(new FakeEntity()));
  EXPECT_FALSE(Has(u"a"));
  EXPECT_TRUE(Has(u"c"));
}

// Many held entries: with nothing free the oldest go anyway, once the
// search has been through them all, and the cache is back at its capacity;
// when they are let go, the oldest goes first again.
TEST_F(DispCacheTest, ALargeCacheOfHeldEntitiesEvictsTheOldestOnceLetGo) {
  CDispCacheOf<FakeEntity> cache;
  cache.SetCapacity(100);
  cache.SetLimit(true);
  std::vector<RefPtr<FakeEntity>> held;
  auto put = [&](LONG id) {
    clock_.Advance(std::chrono::seconds(1));
    held.emplace_back(new FakeEntity());
    cache.Insert(CBstr(id), held.back());
  };
  for (LONG i = 0; i < 100; ++i) put(i);
  for (LONG i = 0; i < 10; ++i) put(500 + i);  // all held: the oldest go anyway
  EXPECT_EQ(cache.Count(), 100u);
  for (LONG i = 0; i < 10; ++i) EXPECT_FALSE(cache.Contains(CBstr(i))) << i;
  EXPECT_TRUE(cache.Contains(CBstr(static_cast<LONG>(10))));
  EXPECT_TRUE(cache.Contains(CBstr(static_cast<LONG>(509))));
  held.clear();
  for (LONG i = 0; i < 3; ++i) {
    clock_.Advance(std::chrono::seconds(1));
    cache.Insert(CBstr(1000 + i), RefPtr<FakeEntity>(new FakeEntity()));
    EXPECT_FALSE(cache.Contains(CBstr(10 + i))) << i;
    EXPECT_TRUE(cache.Contains(CBstr(11 + i))) << i;
  }
  EXPECT_EQ(cache.Count(), 100u);
}

// A free entity behind a long run of held ones: an insert looks at a few
// of them only, so the cache holds a few more than its capacity for a
// while; the free one still goes before any held one, and the cache comes
// back to its capacity.
TEST_F(DispCacheTest, AFreeEntityBehindManyHeldGoesFirstAndTheCacheShrinksBack) {
  CDispCacheOf<FakeEntity> cache;
  cache.SetCapacity(300);
  cache.SetLimit(true);
  std::vector<RefPtr<FakeEntity>> held;
  auto put = [&](LONG id, bool hold) {
    clock_.Advance(std::chrono::seconds(1));
    RefPtr<FakeEntity> entity(new FakeEntity());
    if (hold) held.push_back(entity);
    cache.Insert(CBstr(id), entity);
  };
  for (LONG i = 0; i < 300; ++i) put(i, i != 250);
  std::size_t most = 0;
  for (LONG i = 0; i < 40; ++i) {
    put(1000 + i, true);
    most = std::max(most, cache.Count());
    for (LONG h = 0; h < 300; ++h) {
      if (h != 250) {
        ASSERT_TRUE(cache.Contains(CBstr(h))) << "a held one went while a free one was left, insert " << i;
      }
    }
    if (!cache.Contains(CBstr(static_cast<LONG>(250)))) break;
  }
  EXPECT_FALSE(cache.Contains(CBstr(static_cast<LONG>(250))));
  EXPECT_GT(most, 300u) << "the search stopped before it reached the free one";
  for (LONG i = 0; i < 40; ++i) put(2000 + i, true);
  EXPECT_EQ(cache.Count(), 300u);
  EXPECT_FALSE(cache.Contains(CBstr(static_cast<LONG>(0)))) << "all held: the oldest went";
}

// Inserts into a large full cache whose entities all have unsaved changes
// (nothing may go) ask a bounded number of them whether they changed, not
// every entity on every insert.
TEST_F(DispCacheTest, InsertsIntoACacheOfUnsavedEntitiesLookAtAFewOfThem) {
  struct Counted {
    bool IsAnyFieldModified() const {
      ++*asked;
      return true;
    }
    int* asked;
  };
  int asked = 0;
  CDispCacheOf<Counted> cache;
  cache.SetCapacity(5000);
  cache.SetLimit(true);
  for (LONG i = 0; i < 5000; ++i) cache.Insert(CBstr(i), RefPtr<Counted>(new Counted{&asked}));
  for (LONG i = 0; i < 5; ++i) {
    asked = 0;
    cache.Insert(CBstr(10000 + i), RefPtr<Counted>(new Counted{&asked}));
    EXPECT_LE(asked, 300) << "insert " << i;
  }
  EXPECT_EQ(cache.Count(), 5005u) << "unsaved entities never go";
}

// A cache of unsaved entities grows past its capacity, as nothing may go.
// As it grows, the entities already in it are moved, not shared once more:
// a share of a wrapped entity is a reference on its wrapper, and a copy of
// every entry on each growth made one insert cost as much as the whole
// cache.
TEST_F(DispCacheTest, ACacheGrowingPastItsCapacityTakesNoNewShareOfWhatItHolds) {
  struct Unsaved {
    bool IsAnyFieldModified() const { return true; }
  };
  // Owns its entity, as an automation object does; counts the references
  // taken on it while another entity is being inserted.
  class Wrapper final : public IUnknown {
   public:
    Wrapper(const Wrapper* const& inserting, int& stray) : inserting_(inserting), stray_(stray) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override {
      if (inserting_ != this) ++stray_;
      return ++refs_;
    }
    ULONG Release() override {
      const ULONG left = --refs_;
      if (left == 0) delete this;
      return left;
    }
    Unsaved entity;

   private:
    ~Wrapper() = default;
    const Wrapper* const& inserting_;
    int& stray_;
    ULONG refs_ = 1;
  };
  const Wrapper* inserting = nullptr;
  int stray = 0;
  CDispCacheOf<Unsaved> cache;
  cache.SetCapacity(4);
  cache.SetLimit(true);
  cache.SetTouch(true);
  constexpr LONG kEntities = 1000;  // many growths of the cache's arrays
  for (LONG i = 0; i < kEntities; ++i) {
    Wrapper* wrapper = new Wrapper(inserting, stray);
    inserting = wrapper;
    {
      RefPtr<Unsaved> entity(new COMRef<Unsaved>(&wrapper->entity, wrapper));
      wrapper->Release();  // the pointer and the cache hold it from here on
      cache.Insert(CBstr(i), entity);
    }
    inserting = nullptr;
  }
  EXPECT_EQ(cache.Count(), static_cast<std::size_t>(kEntities));
  EXPECT_EQ(stray, 0) << "references taken on entities already held while others were inserted";
  RefPtr<Unsaved> first;
  EXPECT_EQ(cache.Find(CBstr(LONG{0}), first), 0);
  EXPECT_EQ(first.UseCount(), 2) << "the cache's share and this one";
  cache.Clear();
}

TEST_F(DispCacheTest, StampsAtTheBoundAreNotPreferred) {
  clock_.SetWallTime(std::chrono::system_clock::time_point(std::chrono::seconds(kDispCacheStampBound)));
  Put(u"late", RefPtr<FakeEntity>(new FakeEntity()));
  clock_.SetWallTime(std::chrono::system_clock::time_point(std::chrono::seconds(1000)));
  RefPtr<FakeEntity> first(new FakeEntity());
  RefPtr<FakeEntity> second(new FakeEntity());
  Put(u"first", first);
  Put(u"second", second);
  Put(u"new", RefPtr<FakeEntity>(new FakeEntity()));
  // "late" is the only free entry but beyond the bound: the base's eviction
  // of the oldest stamp decides.
  EXPECT_TRUE(Has(u"late"));
  EXPECT_FALSE(Has(u"first"));
  EXPECT_TRUE(Has(u"second"));
}

// The same insert over the stamp order linked through its entries.
template <class Entity>
class LinkedDispCache : public LinkedStampOrderCache<CBstr, Entity, RefPtr<Entity>> {
  using Base = LinkedStampOrderCache<CBstr, Entity, RefPtr<Entity>>;

 public:
  void Insert(const CBstr& key, const RefPtr<Entity>& entity) {
    if (!Base::Enabled() || Base::Contains(key)) return;
    while (Base::AtLimit() &&
           Base::EvictPreferring(
               [](const RefPtr<Entity>& held, LONGLONG stamp) {
                 return stamp < kDispCacheStampBound && CDispCacheOf<Entity>::IsFree(held);
               },
               [](const RefPtr<Entity>& held) { return !CDispCacheOf<Entity>::IsUnsaved(held); })) {
    }
    Base::Store(key, entity);
  }
};

struct Changeable {
  explicit Changeable(int n) : id(n) {}
  bool IsAnyFieldModified() const { return modified; }
  int id;
  bool modified = false;
};

template <class Cache>
std::vector<std::pair<std::u16string, LONGLONG>> StampOrder(const Cache& cache) {
  std::vector<std::pair<std::u16string, LONGLONG>> order;
  cache.ForEach([&](const CBstr& key, const RefPtr<Changeable>&, LONGLONG stamp) {
    order.emplace_back(key.View(), stamp);
  });
  return order;
}

// A fixed mix of hits, inserts, removals, entities held and let go,
// changed and saved, a clock that mostly goes on and now and then goes
// back, and now and then everything cleared, run on the cache and on the
// linked stamp order alike: every hit finds the same entity, and both hold
// the same entries in the same stamp order (compared after every step in
// the small runs, every few steps in the large ones). Each run is one
// fixed sequence (the generator's seed is part of the case).
TEST(DispCacheOrder, EvictsExactlyAsTheLinkedStampOrder) {
  struct Case {
    const char* what;
    std::size_t capacity;
    bool touch;
    int keys;
    int steps;
    int compareEvery;  // steps between comparisons of the whole order
    std::uint32_t seed;
  };
  const Case cases[] = {
      {"three entries, many hits in the same second", 3, true, 8, 20000, 1, 1},
      {"one entry", 1, true, 4, 5000, 1, 2},
      {"64 entries, touched", 64, true, 200, 20000, 4, 3},
      {"64 entries, not touched", 64, false, 200, 20000, 4, 4},
      {"500 entries over 600 keys", 500, true, 600, 20000, 50, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qv::sys::FakeClock clock;
    qv::sys::ScopedSystemClock use{clock};
    CDispCacheOf<Changeable> cache;
    LinkedDispCache<Changeable> linked;
    cache.SetCapacity(c.capacity);
    linked.SetCapacity(c.capacity);
    cache.SetLimit(true);
    linked.SetLimit(true);
    cache.SetTouch(c.touch);
    linked.SetTouch(c.touch);
    // Entities held besides the caches, one object for each cache.
    std::map<int, std::pair<RefPtr<Changeable>, RefPtr<Changeable>>> held;
    std::mt19937 random(c.seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
    LONGLONG now = 1000000;
    for (int step = 0; step < c.steps; ++step) {
      const int key = pick(c.keys);
      const CBstr text(static_cast<LONG>(key));
      RefPtr<Changeable> a;
      RefPtr<Changeable> b;
      const int what = pick(100);
      if (what < 40) {
        const int found = cache.Find(text, a);
        ASSERT_EQ(found, linked.Find(text, b)) << "step " << step;
        if (found == 0) {
          ASSERT_EQ(a->id, b->id) << "step " << step;
        }
      } else if (what < 70) {
        a = RefPtr<Changeable>(new Changeable(step));
        b = RefPtr<Changeable>(new Changeable(step));
        if (pick(4) == 0) held[key] = {a, b};
        cache.Insert(text, a);
        linked.Insert(text, b);
      } else if (what < 80) {
        if (held.erase(key) == 0 && cache.Find(text, a) == 0 && linked.Find(text, b) == 0) held[key] = {a, b};
      } else if (what < 86) {
        if (cache.Find(text, a) == 0 && linked.Find(text, b) == 0) {
          a->modified = !a->modified;
          b->modified = a->modified;
        }
      } else if (what < 90) {
        cache.Remove(text);
        linked.Remove(text);
      } else {
        now += what < 99 ? pick(3) : -(1 + pick(5));
        clock.SetWallTime(std::chrono::system_clock::time_point(std::chrono::seconds(now)));
      }
      a = RefPtr<Changeable>();
      b = RefPtr<Changeable>();
      if (step % 4999 == 4998) {
        cache.Clear();
        linked.Clear();
      }
      ASSERT_EQ(cache.Count(), linked.Count()) << "step " << step;
      if (step % c.compareEvery == 0 || step + 1 == c.steps) {
        ASSERT_EQ(StampOrder(cache), StampOrder(linked)) << "step " << step;
      }
    }
  }
}

}  // namespace
