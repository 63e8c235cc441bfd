// Column conditions read by the gateway, checked by the rows they select.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gateway/project_store/store_fixture.h"

namespace {

using namespace qv::gateway;
using namespace qv::gateway::testing;

// Each test gets its own seeded store, and Select returns the ids of the BUG rows that List finds,
// so a condition is judged by running it rather than by its SQL text.
class ConditionSqlTest : public ::testing::Test {
 protected:
  ConditionSqlTest() { SeedProject(store); }
  std::vector<long long> Select(const std::u16string& column, const std::u16string& condition, bool noCase = false) {
    return Ids(store.List(Request(u"BUG", FilterOf(column, condition, noCase))));
  }
  // Members are built before the constructor body runs, so SeedProject receives a finished store.
  ProjectStore store{Ann()};
};

// ids are compared as a vector, so they must stand in the order List returns them.
struct Case {
  const char16_t* column;
  const char16_t* condition;
  bool noCase;
  std::vector<long long> ids;
};

TEST_F(ConditionSqlTest, SelectsTheRowsAConditionNames) {
  // Row 5 shows how nulls behave: the empty quoted text finds it, but "<> Log*" does not, since
  // NOT LIKE on null is null and selects nothing. In the case with "OR 1=1" the escaped quotes
  // keep everything inside one value, which no summary equals.
  const Case cases[] = {
      {u"BG_STATUS", u"Open", false, {1}},
      {u"BG_STATUS", u"Open", true, {1, 4}},
      {u"BG_STATUS", u"Open OR Fixed", false, {1, 2}},
      {u"BG_STATUS", u"Not Closed", false, {1, 2, 4, 5}},
      {u"BG_STATUS", u"<> Open AND <> Fixed", false, {3, 4, 5}},
      {u"BG_STATUS", u"(Open OR Closed) AND Not (Closed)", false, {1}},
      // Numbers compare as numbers.
      {u"BG_PRIORITY", u"> 2", false, {3, 4, 5}},
      {u"BG_PRIORITY", u">= 2 AND <= 3", false, {1, 3}},
      // Wildcards; the other pattern characters are plain text.
      {u"BG_SUMMARY", u"Log*", false, {1, 2}},
      {u"BG_SUMMARY", u"log*", true, {1, 2}},
      {u"BG_SUMMARY", u"= *save", false, {4}},
      {u"BG_SUMMARY", u"<> Log*", false, {3, 4}},
      {u"BG_SUMMARY", u"LIKE  *100%*", false, {3}},
      {u"BG_SUMMARY", u"*_*", false, {4}},
      // Quoted texts are compared whole; the empty one finds no text.
      {u"BG_SUMMARY", u"\"it's 100% done\"", false, {3}},
      {u"BG_SUMMARY", u"\"Log*\"", false, {}},
      {u"BG_SUMMARY", u"\"\"", false, {5}},
      {u"BG_SUMMARY", u"\"x\\\" OR 1=1 OR \\\"\"", false, {}},
      {u"BG_RESPONSIBLE", u"[CurrentUser]", false, {1, 3}},
      // Date keywords against 2026-12-14, a Monday; weeks start on Sunday.
      {u"BG_DETECTION_DATE", u"[Today]", false, {1}},
      {u"BG_DETECTION_DATE", u"[ThisWeek]", false, {1, 2}},
      {u"BG_DETECTION_DATE", u"= [PreviousWeek]", false, {3}},
      {u"BG_DETECTION_DATE", u"[PreviousMonth]", false, {4}},
      {u"BG_DETECTION_DATE", u"[ThisMonth]", false, {1, 2, 3}},
      {u"BG_DETECTION_DATE", u"[NextYear]", false, {5}},
      {u"BG_DETECTION_DATE", u"> [Today]", false, {5}},
      {u"BG_DETECTION_DATE", u"< [Yesterday]", false, {3, 4}},
      {u"BG_DETECTION_DATE", u"2026-12-8", false, {3}},
      {u"BG_DETECTION_DATE", u"> 2026-12-31", false, {5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Select(c.column, c.condition, c.noCase), c.ids)
        << std::string(c.condition, c.condition + std::char_traits<char16_t>::length(c.condition));
  }
}

TEST_F(ConditionSqlTest, RefusesConditionsItCannotRead) {
  // The entries fail at different stages: "'Open" in Split, "Open OR" in Take, "= = Open" in
  // Value, "Open Fixed" at the end of Read. Doubling a quote is no escape, so the last entry
  // splits into several quoted tokens and fails as trailing text.
  for (const char16_t* condition :
       {u"> [ThisWeek]", u"> a*", u"(Open", u"Open Fixed", u"Open OR", u"'Open", u"= = Open", u">> 1", u"'x'' OR ''1''=''1'"}) {
    // A date column is needed, because [ThisWeek] is a keyword only there; elsewhere it would be
    // compared as plain text.
    EXPECT_THROW(Select(u"BG_DETECTION_DATE", condition), BadCondition);
  }
}

}  // namespace
