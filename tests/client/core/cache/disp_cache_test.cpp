#include "client/core/project/disp_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/system/fake_clock.h"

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

}  // namespace
