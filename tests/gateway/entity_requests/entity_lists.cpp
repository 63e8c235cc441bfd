// The server's side of a factory's list request, from the project store:
// the rows the filter selects (or the ids listed) of the owner and the
// owner's table asked for, each with its ID and the fields asked for, the
// count of all matches on the first record, and for a grouped request one
// record per group (its values and COUNT) before the rows, which then come
// group by group; the ancestors a hierarchical list keeps carry
// NOT_IN_FILTER.
#include <string>
#include <utility>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::gateway {

Reply EntityRequests::List(const std::u16string& table, const CFrec& asked, const std::u16string& ownerTypeColumn) {
  return Answer().Text(ListText(table, asked, ownerTypeColumn));
}

std::u16string EntityRequests::ListText(const std::u16string& table, const CFrec& asked,
                                        const std::u16string& ownerTypeColumn) {
  ListRequest list;
  list.table = table;
  if (asked.Exists(u"TABLE_NAME") && asked.Get(u"TABLE_NAME").Str() != table) throw BadRequest("another table");
  list.ids = asked.Get(u"IDS").Str();
  list.fields = asked.Get(u"FIELDS").Str();
  AddCalculatedRequirementColumns(store_, table, list.fields);
  if (asked.Exists(u"LIMIT")) list.limit = IdOf(asked.Get(u"LIMIT"));
  if (asked.Exists(u"FETCH_LIMIT")) list.fetchLimit = IdOf(asked.Get(u"FETCH_LIMIT"));
  if (asked.Exists(u"OWNER_ID")) list.ownerId = OwnerIdOf(asked.Get(u"OWNER_ID"));
  if (asked.Exists(u"OWNER_TYPE")) list.ownerType = asked.Get(u"OWNER_TYPE").Str();
  // The owned-item factories name their owner's table as FATHER_ID_TYPE,
  // read as OWNER_TYPE by the tables that keep their owners' tables.
  if (!asked.Exists(u"OWNER_TYPE") && asked.Exists(u"FATHER_ID_TYPE") && !ownerTypeColumn.empty()) {
    list.ownerType = asked.Get(u"FATHER_ID_TYPE").Str();
  }
  list.ownerTypeColumn = ownerTypeColumn;
  list.grouping = asked.Get(u"GROUPING").Str();
  const ListAnswer rows = store_.List(list);

  CFrec answer;
  if (!list.grouping.empty()) {
    std::vector<std::u16string> levels;
    CFrec reader{CBstr(list.grouping)};
    while (reader.ReadRecord() == 1) {
      if (reader.Exists(u"FIELD")) levels.push_back(reader.Get(u"FIELD").Str());
    }
    for (const GroupCount& group : rows.groups) {
      for (std::size_t i = 0; i < levels.size() && i < group.values.size(); ++i) answer.Add(levels[i], group.values[i]);
      answer.Add(u"COUNT", Decimal(group.count));
      answer.EndRecord();
    }
  }
  bool first = true;
  for (const ListRow& row : rows.rows) {
    answer.Add(u"ID", Decimal(row.id));
    if (!row.fields.empty()) {
      CFrec fields;
      for (const auto& [name, value] : row.fields) fields.Add(name, value);
      answer.Add(u"FIELDS", fields.WriteText());
    }
    if (const auto related = RelatedDataOf(table, row.id, asked)) answer.Add(u"RELATED_DATA", *related);
    if (!row.inFilter) answer.Add(u"NOT_IN_FILTER", u"Y");
    if (first) answer.Add(u"TOTAL_RESULTS_COUNT", Decimal(rows.total));
    first = false;
    answer.EndRecord();
  }
  return answer.GetText().Str();
}

}  // namespace qv::gateway
