// The store's locks: one holder per row, the holder's own lock renewed,
// fresh fields when the client's version stamp is behind.
#include <gtest/gtest.h>

#include "tests/gateway/project_store/project_store.h"
#include "tests/gateway/project_store/store_fixture.h"

namespace {

using namespace qv::gateway;
using namespace qv::gateway::testing;

// GoogleTest builds a new fixture for each test, so a lock taken in one test never shows up in
// another.
class LockTableTest : public ::testing::Test {
 protected:
  LockTableTest() {
    store.AddTable({u"TEST", u"TS_TEST_ID", {{u"TS_NAME", ColumnType::kText}, {u"TS_VTS", ColumnType::kText}}, u"",
                    u"TS_VTS"});
    store.Insert(u"TEST", 7, {{u"TS_NAME", u"Login"}, {u"TS_VTS", u"3"}});
  }
  ProjectStore store{Ann()};
  const RowLock ann{u"ann", u"ann-pc"};
  const RowLock bob{u"bob", u"bob-pc"};
};

TEST_F(LockTableTest, OneUserHoldsARowAtATime) {
  EXPECT_TRUE(store.Lock(u"TEST", 7, ann, std::nullopt, {}).locked);
  // A second lock by the same user must succeed, because Lock refuses only when the holder's name
  // differs from the asker's.
  EXPECT_TRUE(store.Lock(u"TEST", 7, ann, std::nullopt, {}).locked);
  const LockOutcome refused = store.Lock(u"TEST", 7, bob, std::nullopt, {});
  EXPECT_FALSE(refused.locked);
  EXPECT_EQ(refused.holder.user, u"ann");
  EXPECT_EQ(refused.holder.machine, u"ann-pc");
  // Only the holder's unlock frees the row.
  store.Unlock(u"TEST", 7, u"bob");
  EXPECT_TRUE(store.LockOf(u"TEST", 7).has_value());
  store.Unlock(u"TEST", 7, u"ann");
  EXPECT_FALSE(store.LockOf(u"TEST", 7).has_value());
  EXPECT_TRUE(store.Lock(u"TEST", 7, bob, std::nullopt, {}).locked);
  // Row 8 was never inserted, and Lock checks that the row exists before it looks at the lock
  // table.
  EXPECT_THROW(store.Lock(u"TEST", 8, bob, std::nullopt, {}), NotFound);
}

TEST_F(LockTableTest, AStaleVersionStampBringsTheRowsFields) {
  // The row's TS_VTS is "3", so an equal stamp grants the lock without any fields.
  EXPECT_FALSE(store.Lock(u"TEST", 7, ann, u"3", {u"TS_NAME"}).freshFields.has_value());
  // Stamp "2" differs from "3", so fields come back; TS_NOPE is no column and is dropped rather
  // than failing the lock.
  const LockOutcome stale = store.Lock(u"TEST", 7, ann, u"2", {u"TS_NAME", u"TS_NOPE"});
  ASSERT_TRUE(stale.freshFields.has_value());
  const std::vector<std::pair<std::u16string, std::u16string>> fields{{u"TS_NAME", u"Login"}};
  EXPECT_EQ(*stale.freshFields, fields);
}

}  // namespace
