/*
 * Fills a store with fixed rows and gives tests short ways to ask it and to read the answer. A
 * test creates its store with Ann, seeds it once, passes an id list or the text of FilterOf
 * through Request to the store's List, and compares the result of Ids. The expected ids and counts
 * in the tests follow from these rows, so changing one means working through those again.
 */
#pragma once
// A small project: five defects and the design steps of two tests, seen
// by the user ann on Monday 2026-12-14.
#include <string>
#include <utility>
#include <vector>

#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway::testing {

inline void SeedProject(ProjectStore& store) {
  store.AddTable({u"BUG",
                  u"BG_BUG_ID",
                  {{u"BG_STATUS", ColumnType::kText},
                   {u"BG_SUMMARY", ColumnType::kText},
                   {u"BG_PRIORITY", ColumnType::kNumber},
                   {u"BG_DETECTION_DATE", ColumnType::kDate},
                   {u"BG_RESPONSIBLE", ColumnType::kText}},
                  u"",
                  u""});
  using Row = std::vector<std::pair<std::u16string, std::u16string>>;
  // The rows differ where tests need it: the statuses of 1 and 4 differ only in case, priority 10
  // tells number order from text order, the summaries of 3 and 4 hold an apostrophe, a percent
  // sign and an underscore, and 5 has no summary, which reads back as NULL.
  const std::pair<long long, Row> bugs[] = {
      {1, {{u"BG_STATUS", u"Open"}, {u"BG_SUMMARY", u"Login fails"}, {u"BG_PRIORITY", u"2"},
           {u"BG_DETECTION_DATE", u"2026-12-14"}, {u"BG_RESPONSIBLE", u"ann"}}},
      {2, {{u"BG_STATUS", u"Fixed"}, {u"BG_SUMMARY", u"Logout hangs"}, {u"BG_PRIORITY", u"1"},
           {u"BG_DETECTION_DATE", u"2026-12-13"}, {u"BG_RESPONSIBLE", u"bob"}}},
      {3, {{u"BG_STATUS", u"Closed"}, {u"BG_SUMMARY", u"it's 100% done"}, {u"BG_PRIORITY", u"3"},
           {u"BG_DETECTION_DATE", u"2026-12-08"}, {u"BG_RESPONSIBLE", u"ann"}}},
      {4, {{u"BG_STATUS", u"open"}, {u"BG_SUMMARY", u"Crash_on_save"}, {u"BG_PRIORITY", u"10"},
           {u"BG_DETECTION_DATE", u"2026-11-30"}, {u"BG_RESPONSIBLE", u"carol"}}},
      {5, {{u"BG_STATUS", u"Reopen"}, {u"BG_PRIORITY", u"4"}, {u"BG_DETECTION_DATE", u"2027-01-02 10:30:00"},
           {u"BG_RESPONSIBLE", u"bob"}}},
  };
  for (const auto& [id, row] : bugs) store.Insert(u"BUG", id, row);

  // The owner column is named here, so these rows can be asked for by the id of their test.
  store.AddTable({u"DESSTEPS",
                  u"DS_ID",
                  {{u"DS_TEST_ID", ColumnType::kNumber}, {u"DS_STEP_NAME", ColumnType::kText}},
                  u"DS_TEST_ID",
                  u""});
  store.Insert(u"DESSTEPS", 11, {{u"DS_TEST_ID", u"7"}, {u"DS_STEP_NAME", u"Step 1"}});
  store.Insert(u"DESSTEPS", 12, {{u"DS_TEST_ID", u"7"}, {u"DS_STEP_NAME", u"Step 2"}});
  store.Insert(u"DESSTEPS", 13, {{u"DS_TEST_ID", u"8"}, {u"DS_STEP_NAME", u"Step 1"}});
}

inline ListRequest Request(std::u16string table, std::u16string ids) {
  ListRequest request;
  request.table = std::move(table);
  request.ids = std::move(ids);
  return request;
}

// The day is fixed rather than taken from the clock, so results do not depend on when the tests
// run.
inline ConditionScope Ann() { return {u"ann", u"2026-12-14"}; }

// The ids of a list, in its order.
inline std::vector<long long> Ids(const ListAnswer& answer) {
  std::vector<long long> ids;
  for (const ListRow& row : answer.rows) ids.push_back(row.id);
  return ids;
}

// The filter text of one column's condition, as the client writes it.
inline std::u16string FilterOf(const std::u16string& column, const std::u16string& logical, bool noCase = false,
                               const std::u16string& more = u"") {
  std::u16string record = u"{\r\nColumnName:" + column + u",\r\nLogicalFilter:\\";
  const char16_t* digits = u"0123456789abcdef";
  for (int shift = 28; shift >= 0; shift -= 4) record += digits[(logical.size() >> shift) & 0xF];
  record += u"\\" + logical;
  if (noCase) record += u",\r\nNO_CASE:";
  return u"[Filter]" + record + u"\r\n}\r\n" + more;
}

}  // namespace qv::gateway::testing
