#pragma once
// Rows of the store read whole, and the list answer of chosen rows, for the
// requests that select rows by their own rules (links of an entity, traces
// of a requirement, checked-out rows).
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

// Every row of the table with the named columns, in key order.
inline std::vector<ListRow> AllRows(ProjectStore& store, const std::u16string& table, const std::u16string& columns) {
  ListRequest list;
  list.table = table;
  list.fields = columns;
  return store.List(list).rows;
}

// The value of a column among a row's fields.
inline std::u16string ValueOf(const ListRow& row, const std::u16string& column) {
  for (const auto& [name, value] : row.fields) {
    if (name == column) return value;
  }
  return {};
}

// One answer record per listed row: its ID and the FIELDS asked for that
// the table has, in key order.
inline std::u16string RowsAnswer(ProjectStore& store, const std::u16string& table, const std::vector<long long>& ids,
                                 const std::u16string& fields) {
  CFrec answer;
  if (ids.empty()) return {};
  ListRequest list;
  list.table = table;
  for (const long long id : ids) list.ids += (list.ids.empty() ? u"" : u",") + Decimal(id);
  for (const std::u16string& field : Split(fields)) {
    if (store.HasColumn(table, field)) list.fields += (list.fields.empty() ? u"" : u",") + field;
  }
  for (const ListRow& row : store.List(list).rows) {
    answer.Add(u"ID", Decimal(row.id));
    if (!row.fields.empty()) {
      CFrec values;
      for (const auto& [name, value] : row.fields) values.Add(name, value);
      answer.Add(u"FIELDS", values.WriteText());
    }
    answer.EndRecord();
  }
  return answer.GetText().Str();
}

// The counts a requirement keeps of its rows: by requirement id and the
// name the count goes under ("" for a bare count; a trace's direction flag
// "HAS_TRACED_TO" or "HAS_TRACED_FROM", told as the flag, a comma and the
// count, as the server tells them).
using RequirementCounts = std::map<std::pair<long long, std::u16string>, long long>;

// MORE_INFO's records (REQID, and the new count under countColumn) for
// every count that differs between before and after; empty when none does.
inline CBstr ChangedCounts(const RequirementCounts& before, const RequirementCounts& after,
                           const char16_t* countColumn) {
  RequirementCounts all = before;
  for (const auto& [key, count] : after) all.emplace(key, 0);
  CFrec changed;
  for (const auto& [key, unused] : all) {
    const auto was = before.find(key);
    const auto now = after.find(key);
    const long long from = was == before.end() ? 0 : was->second;
    const long long to = now == after.end() ? 0 : now->second;
    if (from == to) continue;
    changed.Add(u"REQID", Decimal(key.first));
    changed.Add(countColumn, key.second.empty() ? Decimal(to) : key.second + u"," + Decimal(to));
    changed.EndRecord();
  }
  return changed.GetText();
}

// The removal of the table's rows that IDS names, all or none (an id the
// table does not hold: NotFound with missing), and its answer: the IDS
// asked and, in MORE_INFO, the counts that changed (ChangedCounts), as
// counts reads the store before and after.
template <class Counts>
std::u16string DeleteCountedRows(ProjectStore& store, const CFrec& asked, const std::u16string& table,
                                 const char* missing, Counts counts, const char16_t* countColumn) {
  const std::vector<std::u16string> ids = Split(asked.Get(u"IDS").Str());
  if (ids.empty()) throw BadRequest("no ids");
  for (const std::u16string& id : ids) {
    if (!store.HasRow(table, IdOf(CBstr(id)))) throw NotFound(missing);
  }
  const RequirementCounts before = counts(store);
  for (const std::u16string& id : ids) store.Delete(table, IdOf(CBstr(id)));
  const CBstr changed = ChangedCounts(before, counts(store), countColumn);
  CFrec answer;
  answer.Add(u"IDS", asked.Get(u"IDS"));
  if (!changed.IsEmpty()) answer.Add(u"MORE_INFO", changed);
  return answer.WriteText().Str();
}

}  // namespace qv::gateway
