// The server's side of asset relations: the relations an asset owns and
// those that relate to it, page by page, whether items of a folder tree
// are used, their bulk removal, and the download information of an asset.
#include <algorithm>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::gateway {
namespace {

constexpr char16_t kRelations[] = u"ASSET_RELATIONS";

// The relations whose column pair names the asset, in id order, with all
// their columns.
std::vector<ListRow> RelationsNaming(ProjectStore& store, const std::u16string& idColumn,
                                     const std::u16string& typeColumn, long long id, const std::u16string& type) {
  ListRequest list;
  list.table = kRelations;
  list.fields = u"*";
  std::vector<ListRow> rows;
  for (ListRow& row : store.List(list).rows) {
    std::u16string rowId;
    std::u16string rowType;
    for (const auto& [column, value] : row.fields) {
      if (column == idColumn) rowId = value;
      if (column == typeColumn) rowType = value;
    }
    if (rowId == Decimal(id) && CBstr(rowType).EqualsNoCase(CBstr(type))) rows.push_back(std::move(row));
  }
  std::sort(rows.begin(), rows.end(), [](const ListRow& a, const ListRow& b) { return a.id < b.id; });
  return rows;
}

}  // namespace

TableSchema AssetRelationSchema() {
  return {kRelations,
          u"ASR_ID",
          {{u"ASR_OWNER_ID", ColumnType::kNumber},
           {u"ASR_OWNER_TYPE", ColumnType::kText},
           {u"ASR_RELATED_ID", ColumnType::kNumber},
           {u"ASR_RELATED_TYPE", ColumnType::kText},
           {u"ASR_CONDITION", ColumnType::kText},
           {u"ASR_IS_BROKEN", ColumnType::kText},
           {u"ASR_ORDER", ColumnType::kNumber},
           {u"ASR_THE_DATA", ColumnType::kText},
           {u"ASR_DATA_MAPPING", ColumnType::kText}},
          u"ASR_OWNER_ID",
          u""};
}

void EntityRequests::ServeAssets(Gateway& gateway) {
  gateway.Handle(u"GetAssetRelations", [this](const GatewayRequest& r) { return AssetRelations(r); });
  gateway.Handle(u"GetContainsAssetRelations", [this](const GatewayRequest& r) { return ContainsAssetRelations(r); });
  gateway.Handle(u"DeleteAssetRelations", [this](const GatewayRequest& r) { return DeleteAssetRelations(r); });
  gateway.Handle(u"GetDownloadAssetInfo", [this](const GatewayRequest&) {
    return Serve(lock_, [&]() -> Reply {
      CFrec answer;
      answer.Add(u"FILTER_INFO", downloadFilterInfo_);
      answer.Add(u"XML", downloadXml_);
      return Answer().Text(answer.WriteText().Str());
    });
  });
}

void EntityRequests::SetDownloadAssetInfo(std::u16string filterInfo, std::u16string xml) {
  const std::lock_guard guard(lock_);
  downloadFilterInfo_ = std::move(filterInfo);
  downloadXml_ = std::move(xml);
}

Reply EntityRequests::AssetRelations(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    if (!asked.Exists(u"ASSET_ID") || !asked.Exists(u"ASSET_TYPE") || !asked.Exists(u"LIMIT")) {
      throw BadRequest("no asset");
    }
    const bool usedBy = asked.Get(u"USEDBY").Str() == u"Y";
    const std::vector<ListRow> rows =
        RelationsNaming(store_, usedBy ? u"ASR_RELATED_ID" : u"ASR_OWNER_ID",
                        usedBy ? u"ASR_RELATED_TYPE" : u"ASR_OWNER_TYPE", OwnerIdOf(asked.Get(u"ASSET_ID")),
                        asked.Get(u"ASSET_TYPE").Str());
    const long long limit = IdOf(asked.Get(u"LIMIT"));
    const long long offset = asked.Exists(u"OFFSET") ? IdOf(asked.Get(u"OFFSET")) : 0;
    std::u16string text;
    for (long long i = offset; i < static_cast<long long>(rows.size()) && i < offset + limit; ++i) {
      CFrec fields;
      for (const auto& [column, value] : rows[i].fields) fields.Add(column, value);
      CFrec record;
      record.Add(u"ID", Decimal(rows[i].id));
      record.Add(u"FIELDS", fields.WriteText());
      text += record.WriteText().Str();
    }
    return Answer().Text(text);
  });
}

Reply EntityRequests::ContainsAssetRelations(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::u16string contained = asked.Get(u"CONTAINED_ASSET_TYPE").Str();
    if (asked.Get(u"CONTAINER_ASSET_TYPE").IsEmpty() || contained.empty()) throw BadRequest("no types");
    bool used = false;
    for (const std::u16string& id : Split(asked.Get(u"IDS").Str())) {
      const long long number = IdOf(CBstr(id));
      used = used || !RelationsNaming(store_, u"ASR_RELATED_ID", u"ASR_RELATED_TYPE", number, contained).empty();
    }
    CFrec answer;
    answer.Add(u"USEDBY", used ? u"Y" : u"N");
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::DeleteAssetRelations(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long id = OwnerIdOf(asked.Get(u"ASSET_ID"));
    const std::u16string type = asked.Get(u"ASSET_TYPE").Str();
    std::vector<ListRow> gone = RelationsNaming(store_, u"ASR_OWNER_ID", u"ASR_OWNER_TYPE", id, type);
    if (asked.Get(u"DELETE_ALL").Str() == u"Y") {
      for (ListRow& row : RelationsNaming(store_, u"ASR_RELATED_ID", u"ASR_RELATED_TYPE", id, type)) {
        gone.push_back(std::move(row));
      }
    }
    for (const ListRow& row : gone) {
      if (store_.HasRow(kRelations, row.id)) store_.Delete(kRelations, row.id);
    }
    return Answer().Text(u"");
  });
}

}  // namespace qv::gateway
