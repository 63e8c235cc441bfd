#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/locks/rank.h"
#include "tests/test_paths.h"

namespace {

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line.substr(1));
  std::string cell;
  while (std::getline(in, cell, '|')) {
    const auto first = cell.find_first_not_of(' ');
    const auto last = cell.find_last_not_of(' ');
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  return cells;
}

// The lock-order table of docs/architecture.md: its rows, in order, below
// the "Lock order" heading.
std::vector<std::vector<std::string>> DocumentedRows() {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/docs/architecture.md");
  std::string line;
  while (std::getline(in, line) && line != "## Lock order") {
  }
  std::vector<std::vector<std::string>> rows;
  bool inTable = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) break;
    if (line.rfind("|", 0) != 0) {
      if (inTable) break;
      continue;
    }
    inTable = true;
    if (line.rfind("|---", 0) == 0) continue;
    rows.push_back(Cells(line));
  }
  return rows;
}

// The documented order is the checked one: a lock added to the code's table
// (or moved in it) and not to the document fails here, and the reverse.
TEST(LockOrderDocument, TheTableOfTheArchitectureIsTheCodesRankTable) {
  const auto rows = DocumentedRows();
  ASSERT_FALSE(rows.empty()) << "no table under \"## Lock order\"";
  EXPECT_EQ(rows[0], (std::vector<std::string>{"rank", "lock", "held for", "may call out?"}));
  const auto table = qv::locks::RankTable();
  ASSERT_EQ(rows.size() - 1, table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& row = rows[i + 1];
    ASSERT_EQ(row.size(), 4u) << "row " << i + 1;
    EXPECT_EQ(row[0], std::to_string(i + 1));
    EXPECT_EQ(row[1], table[i].name) << "rank " << i + 1;
    EXPECT_EQ(row[3], table[i].callOut == qv::locks::CallOut::kMay ? "yes" : "no") << table[i].name;
  }
}

}  // namespace
