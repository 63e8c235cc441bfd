// The related data the server sends with an entity's records when the
// request asks for INCLUDE_RELATED_DATA: for the tables a test declares,
// the rows of their related-data table that name the entity, one record
// per text ({CODE, DATA}, or {CODE, INDEX, DATA} for an indexed text), in
// the entity's RELATED_DATA value.
#include <string>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {

TableSchema RelatedDataSchema(const std::u16string& name) {
  return {name,
          u"RD_ID",
          {{u"RD_ENTITY_ID", ColumnType::kNumber},
           {u"RD_CODE", ColumnType::kNumber},
           {u"RD_INDEX", ColumnType::kText},
           {u"RD_DATA", ColumnType::kText}},
          u"",
          u""};
}

void EntityRequests::ServeRelatedData(std::vector<RelatedDataTable> tables) {
  const std::lock_guard guard(lock_);
  relatedTables_ = std::move(tables);
}

std::optional<std::u16string> EntityRequests::RelatedDataOf(const std::u16string& table, long long id,
                                                            const CFrec& asked) {
  if (!asked.Exists(u"INCLUDE_RELATED_DATA")) return std::nullopt;
  for (const RelatedDataTable& related : relatedTables_) {
    if (related.table != table) continue;
    CFrec records;
    for (const ListRow& row : AllRows(store_, related.store, u"RD_ENTITY_ID,RD_CODE,RD_INDEX,RD_DATA")) {
      if (ValueOf(row, u"RD_ENTITY_ID") != Decimal(id)) continue;
      records.Add(u"CODE", ValueOf(row, u"RD_CODE"));
      const std::u16string index = ValueOf(row, u"RD_INDEX");
      if (!index.empty()) records.Add(u"INDEX", index);
      records.Add(u"DATA", ValueOf(row, u"RD_DATA"));
      records.EndRecord();
    }
    // An entity with nothing related is sent without the entry.
    if (records.GetText().IsEmpty()) return std::nullopt;
    return records.GetText().Str();
  }
  return std::nullopt;
}

}  // namespace qv::gateway
