/*
 * Walks the rank table once and checks that each row sits at its rank's number, has a unique name
 * and is found by rank.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/locks/rank.h"

namespace {

TEST(RankTable, RowsStandInRankOrderWithDistinctNames) {
  std::set<std::string> names;
  int at = 0;
  for (const qv::locks::RankRow& row : qv::locks::RankTable()) {
    EXPECT_EQ(static_cast<int>(row.rank), at) << row.name;
    // Compares addresses, so an equal copy would fail.
    EXPECT_EQ(&qv::locks::RowOf(row.rank), &row) << row.name;
    EXPECT_TRUE(names.insert(row.name).second) << "two rows named " << row.name;
    // A rank whose locks may nest says how they are ordered.
    EXPECT_EQ(row.sameRank == qv::locks::SameRank::kOrdered, std::string(row.sameRankOrder) != "") << row.name;
    ++at;
  }
  // Ranks count from 0, so an innermost rank of 4 needs 5 rows.
  EXPECT_EQ(at, static_cast<int>(qv::locks::Rank::kInnermost) + 1);
}

}  // namespace
