// List requests answered by the project store: order, limits, totals,
// owners, id lists, grouping, and what it refuses.
#include "tests/gateway/project_store/project_store.h"

#include <gtest/gtest.h>

#include <memory>

#include "client/framework/filters/base_filter.h"
#include "tests/client/framework/filters/filter_fields_fixture.h"
#include "tests/gateway/project_store/store_fixture.h"

namespace {

using namespace qv::gateway;
using namespace qv::gateway::testing;

// GoogleTest makes a new fixture object for each test, so every test has its own freshly seeded
// store and what one test adds is gone in the next.
class ProjectStoreTest : public ::testing::Test {
 protected:
  ProjectStoreTest() { SeedProject(store); }
  ProjectStore store{Ann()};
};

// One sort record without the leading [Filter] mark, so that several can follow a single mark.
// Order and direction are written as one digit each, so they must stay within 0 to 9.
std::u16string Sorted(const char16_t* column, int order, int direction) {
  return u"{\r\nColumnName:" + std::u16string(column) + u",\r\nSortOrder:" + std::u16string(1, u'0' + order) +
         u",\r\nSortDirection:" + std::u16string(1, u'0' + direction) + u"\r\n}\r\n";
}

TEST_F(ProjectStoreTest, OrdersBySortKeysThenId) {
  // Direction 1 is descending. The priorities 10, 4, 3, 2, 1 belong to 4, 5, 3, 1, 2; compared as
  // text, 10 would fall between 2 and 1.
  EXPECT_EQ(Ids(store.List(Request(u"BUG", u"[Filter]" + Sorted(u"BG_PRIORITY", 1, 1)))), (std::vector<long long>{4, 5, 3, 1, 2}));
  // SortOrder ranks the keys, not their place in the text: the responsible user comes first,
  // descending, as carol (4), bob (2, 5), ann (1, 3). Status then sorts ascending within a user,
  // so Closed puts 3 before 1.
  EXPECT_EQ(Ids(store.List(Request(u"BUG", u"[Filter]" + Sorted(u"BG_STATUS", 2, 0) + Sorted(u"BG_RESPONSIBLE", 1, 1)))),
            (std::vector<long long>{4, 2, 5, 3, 1}));
  EXPECT_EQ(Ids(store.List(Request(u"BUG", u""))), (std::vector<long long>{1, 2, 3, 4, 5}));
}

TEST_F(ProjectStoreTest, LimitsCutTheListButNotTheTotal) {
  ListRequest request = Request(u"BUG", FilterOf(u"BG_PRIORITY", u"> 1"));
  request.limit = 2;
  ListAnswer answer = store.List(request);
  EXPECT_EQ(Ids(answer), (std::vector<long long>{1, 3}));
  EXPECT_EQ(answer.total, 4);
  // A LIMIT record of the filter wins over the request's.
  request.ids = FilterOf(u"BG_PRIORITY", u"> 1", false, u"{\r\nLIMIT:3\r\n}\r\n");
  // request.limit is still 2 here, so the third row can only come from the LIMIT record.
  answer = store.List(request);
  EXPECT_EQ(Ids(answer), (std::vector<long long>{1, 3, 4}));
  EXPECT_EQ(answer.total, 4);
}

TEST_F(ProjectStoreTest, AnswersTheFieldsAskedFor) {
  // An id list may hold blanks, is answered in id order and not as written, and skips an id
  // without a row, here 9.
  ListRequest request = Request(u"BUG", u"3, 1,9");
  request.fields = u"BG_STATUS,bg_priority";
  const ListAnswer answer = store.List(request);
  ASSERT_EQ(Ids(answer), (std::vector<long long>{1, 3}));
  const std::vector<std::pair<std::u16string, std::u16string>> first{{u"BG_STATUS", u"Open"}, {u"BG_PRIORITY", u"2"}};
  EXPECT_EQ(answer.rows[0].fields, first);
}

TEST_F(ProjectStoreTest, OwnerIdSelectsTheOwnersRows) {
  // "Step 1" exists under both tests, as 11 for test 7 and 13 for test 8, so it is the owner
  // condition that drops 13.
  ListRequest request = Request(u"DESSTEPS", FilterOf(u"DS_STEP_NAME", u"\"Step 1\""));
  request.ownerId = 7;
  EXPECT_EQ(Ids(store.List(request)), (std::vector<long long>{11}));
  request.ids.clear();
  EXPECT_EQ(Ids(store.List(request)), (std::vector<long long>{11, 12}));
  // BUG was added with an empty owner column, so an owner id is refused rather than ignored.
  request.table = u"BUG";
  EXPECT_THROW(store.List(request), BadRequest);
}

TEST_F(ProjectStoreTest, OwnerTypeSelectsTheRowsOfTheOwnersTableInAnyCase) {
  store.AddTable({u"NOTES",
                  u"NT_ID",
                  {{u"NT_OWNER_ID", ColumnType::kNumber}, {u"NT_OWNER_TYPE", ColumnType::kText}},
                  u"NT_OWNER_ID",
                  u""});
  store.Insert(u"NOTES", 1, {{u"NT_OWNER_ID", u"5"}, {u"NT_OWNER_TYPE", u"RELEASES"}});
  store.Insert(u"NOTES", 2, {{u"NT_OWNER_ID", u"5"}, {u"NT_OWNER_TYPE", u"RELEASE_CYCLES"}});
  store.Insert(u"NOTES", 3, {{u"NT_OWNER_ID", u"6"}, {u"NT_OWNER_TYPE", u"releases"}});
  // This row has owner 5 but no owner type, so it must not match the type asked for.
  store.Insert(u"NOTES", 4, {{u"NT_OWNER_ID", u"5"}});
  ListRequest request = Request(u"NOTES", u"");
  request.ownerTypeColumn = u"NT_OWNER_TYPE";
  request.ownerType = u"Releases";
  EXPECT_EQ(Ids(store.List(request)), (std::vector<long long>{1, 3}));
  request.ownerId = 5;
  // Both conditions hold together: owner 5 has 1, 2 and 4, the type selects 1 and 3, and only 1 is
  // in both.
  EXPECT_EQ(Ids(store.List(request)), (std::vector<long long>{1}));
  // The value is bound: a quote in it finds nothing rather than changing
  // the condition.
  request.ownerType = u"x' OR '1'='1";
  EXPECT_EQ(Ids(store.List(request)), (std::vector<long long>{}));
  // A table that does not keep its rows' owner table cannot serve it.
  request.ownerType = u"RELEASES";
  request.ownerTypeColumn.clear();
  EXPECT_THROW(store.List(request), BadRequest);
  request.ownerTypeColumn = u"NT_NO_SUCH_COLUMN";
  EXPECT_THROW(store.List(request), BadRequest);
}

TEST_F(ProjectStoreTest, GroupingCountsTheMatchesOfEachGroup) {
  // Compared as numbers, 2, 1, 3 and 4 are below 10. Only carol's row is left out, so she gets no
  // group.
  ListRequest request = Request(u"BUG", FilterOf(u"BG_PRIORITY", u"< 10"));
  request.grouping = u"{\r\nFIELD:BG_RESPONSIBLE\r\n}\r\n";
  const ListAnswer answer = store.List(request);
  ASSERT_EQ(answer.groups.size(), 2u);
  EXPECT_EQ(answer.groups[0].values, std::vector<std::u16string>{u"ann"});
  EXPECT_EQ(answer.groups[0].count, 2);
  EXPECT_EQ(answer.groups[1].values, std::vector<std::u16string>{u"bob"});
  EXPECT_EQ(answer.groups[1].count, 2);
}

// A tree: 1 <- 2 <- 3 <- 5, and 4 under 1; only 4 and 5 have passed. A
// hierarchical filter with a condition on the parent column lists that
// level: its passed rows, and outside the filter those a passed row lies
// below; a grouped answer counts both in their groups.
TEST_F(ProjectStoreTest, AHierarchicalConditionOnTheParentColumnListsOneLevelAndTheWayDown) {
  store.AddTable({u"REQ", u"RQ_REQ_ID", {{u"RQ_FATHER_ID", ColumnType::kNumber}, {u"RQ_STATUS", ColumnType::kText}},
                  u"", u""});
  store.SetParentColumn(u"REQ", u"RQ_FATHER_ID");
  // Pairs of id and father. No row has the id 0, which makes 1 the root.
  const std::pair<long long, long long> tree[] = {{1, 0}, {2, 1}, {3, 2}, {4, 1}, {5, 3}};
  for (const auto& [id, father] : tree) {
    const std::string digits = std::to_string(father);
    store.Insert(u"REQ", id,
                 {{u"RQ_FATHER_ID", std::u16string(digits.begin(), digits.end())},
                  {u"RQ_STATUS", id >= 4 ? u"Passed" : u"Failed"}});
  }
  // "[Filter]" has 8 characters; cutting them leaves the bare record, to be joined with others
  // behind one mark.
  const std::u16string passed = FilterOf(u"RQ_STATUS", u"Passed").substr(8);
  const auto level = [&](const char16_t* fathers) {
    return u"[Filter][Keep_Hierarchical]" + FilterOf(u"RQ_FATHER_ID", fathers).substr(8) + passed;
  };
  struct Case {
    std::u16string ids;
    bool grouped;
    std::vector<long long> rows;
    // Runs parallel to rows; false marks a row listed only for what lies below it.
    std::vector<bool> inFilter;
    long long total;
    std::vector<long long> groupCounts;
  };
  // Under 1 are 2 and 4. 4 has passed; 2 has not, but leads through 3 to 5, so it is listed
  // outside the filter and the total stays 1. With fathers 1 and 2, the children of 1 come before
  // 3, giving group counts 2 and 1. substr(27) removes the 8 characters of [Filter] and the 19 of
  // [Keep_Hierarchical], leaving the bare records for the other marker.
  const Case cases[] = {
      {level(u"1"), false, {2, 4}, {false, true}, 1, {}},
      {level(u"2 Or 3"), false, {3, 5}, {false, true}, 1, {}},
      {level(u"1 Or 2"), true, {2, 4, 3}, {false, true, false}, 1, {2, 1}},
      {level(u"5"), true, {}, {}, 0, {}},
      {u"[parent_child_keep_hierarchy][Filter]" + level(u"1").substr(27), false, {2, 4}, {false, true}, 1, {}},
      // Without a level: the matches and all their ancestors, as before.
      {u"[Filter][Keep_Hierarchical]" + passed, false, {1, 2, 3, 4, 5}, {false, false, false, true, true}, 2, {}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ListRequest request = Request(u"REQ", cases[i].ids);
    if (cases[i].grouped) request.grouping = u"{\r\nFIELD:RQ_FATHER_ID\r\n}\r\n";
    const ListAnswer answer = store.List(request);
    EXPECT_EQ(Ids(answer), cases[i].rows) << "case " << i;
    std::vector<bool> inFilter;
    for (const ListRow& row : answer.rows) inFilter.push_back(row.inFilter);
    EXPECT_EQ(inFilter, cases[i].inFilter) << "case " << i;
    EXPECT_EQ(answer.total, cases[i].total) << "case " << i;
    std::vector<long long> counts;
    for (const GroupCount& group : answer.groups) counts.push_back(group.count);
    EXPECT_EQ(counts, cases[i].groupCounts) << "case " << i;
  }
}

TEST_F(ProjectStoreTest, RefusesWhatItCannotServe) {
  // BUG has no parent column set, unlike REQ in the test above. In the last entry x is no number,
  // which refuses the whole list, whereas a number without a row is merely skipped.
  const std::u16string refused[] = {
      FilterOf(u"BG_NOPE", u"1"),
      FilterOf(u"BG_STATUS\" OR 1=1 --", u"1"),
      u"[Filter]{\r\nFLT:[X],\r\nTYPE:TEST-REQ,\r\nIN_IDS:x\r\n}\r\n",
      u"[Filter][Keep_Hierarchical]",
      u"[Filter]{ColumnName:\"BG_STATUS",
      u"1,x",
  };
  for (const std::u16string& ids : refused) EXPECT_THROW(store.List(Request(u"BUG", ids)), BadRequest);
  EXPECT_THROW(store.List(Request(u"NOPE", u"")), BadRequest);
  ListRequest request = Request(u"BUG", u"");
  request.fields = u"BG_STATUS,nope";
  EXPECT_THROW(store.List(request), BadRequest);
}

// The client's filter writer and the store agree: what a user typed
// selects what it says, quotes, apostrophes and wildcards included.
TEST_F(ProjectStoreTest, ReadsTheClientsFilterText) {
  CBaseFilter filter;
  filter.Bind(CBstr(u"BUG"), std::make_shared<qv::testing::FakeFilterFields>());
  ASSERT_EQ(filter.PutFilter(CBstr(u"BG_STATUS"), CBstr(u"Open OR Fixed"), true), S_OK);
  // The condition matches 3 by its full text and 1 and 2 by Log*. Row 3 is Closed, so the status
  // condition drops it.
  ASSERT_EQ(filter.PutFilter(CBstr(u"BG_SUMMARY"), CBstr(u"'it\\'s 100% done' OR Log*"), true), S_OK);
  filter.FindFilterRec(CBstr(u"BG_SUMMARY"))->caseSensitive = true;
  RefPtr<CFilterRec> id;
  filter.FindOrAddFilterRec(CBstr(u"BG_BUG_ID"), id);
  id->order = 1;
  id->direction = 1;
  CBstr text;
  filter.WriteFilterRecord(text, true);
  EXPECT_EQ(Ids(store.List(Request(u"BUG", text.Str()))), (std::vector<long long>{2, 1}));

  // Inside the double quotes, the escaped quote, OR and the asterisk are plain text. If the
  // quoting broke, Log* would bring back 2 and 1; read as meant, only the summary of 3 fits, and
  // its status excludes it.
  ASSERT_EQ(filter.PutFilter(CBstr(u"BG_SUMMARY"), CBstr(u"'it\\'s 100% done' OR \"x\\\" OR Log*\""), true), S_OK);
  filter.WriteFilterRecord(text, true);
  EXPECT_EQ(Ids(store.List(Request(u"BUG", text.Str()))), (std::vector<long long>{}));
}

}  // namespace

namespace {

TEST_F(ProjectStoreTest, ASearchFindsThePatternAsPlainTextInAnyTextColumn) {
  struct Case {
    const char16_t* pattern;
    std::vector<long long> ids;
  };
  // Read as a LIKE pattern, % would match every row with a text in it; as plain text, % and _ each
  // find the one row that holds the character.
  const Case cases[] = {
      {u"LOG", {1, 2}},           // letters in any case, in the summary
      {u"ann", {1, 3}},           // another text column
      {u"100%", {3}},             // wildcards of LIKE are plain characters here
      {u"%", {3}},
      {u"_", {4}},
      {u"it's", {3}},
      {u"' OR 1=1 --", {}},       // a bound value, never SQL
      {u"2026", {}},              // dates and numbers are not searched
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ids(store.Search(u"BUG", c.pattern, u"", std::nullopt)), c.ids);
  }
  // All five rows hold an o in some text column, so the limit alone makes this two, and the lowest
  // ids stay.
  const ListAnswer cut = store.Search(u"BUG", u"o", u"BG_STATUS", 2);
  ASSERT_EQ(Ids(cut), (std::vector<long long>{1, 2}));
  EXPECT_EQ(cut.rows[1].fields, (std::vector<std::pair<std::u16string, std::u16string>>{{u"BG_STATUS", u"Fixed"}}));
  EXPECT_THROW(store.Search(u"NO_SUCH_TABLE", u"o", u"", std::nullopt), BadRequest);
}

}  // namespace
