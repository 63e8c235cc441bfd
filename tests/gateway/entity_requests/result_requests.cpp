// The server's side of run results and the records that make their files
// reachable: the tables (served by the simple-key requests) and the
// renewal of a row's version stamp ("UpdateVerStamp").
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::gateway {
namespace {

// The version stamp column of each table whose stamp the server renews.
std::u16string StampColumnOf(const std::u16string& table) {
  // The name is compared exactly, case included. A table without an entry here yields an empty
  // string, which VersionStampUpdate takes as a refusal, so a further table needs a line here as
  // well as the stamp column in its schema.
  if (table == u"RESULTS") return u"RES_VER_STAMP";
  if (table == u"RESOURCES") return u"RSC_VER_STAMP";
  if (table == u"USER_ASSETS") return u"UAS_VER_STAMP";
  return {};
}

}  // namespace

// RES_RUN_ID is named twice, among the columns and again after them, so a rename has to change
// both places. RES_VER_STAMP must keep the spelling StampColumnOf returns, or renewals for this
// table are refused.
TableSchema ResultSchema() {
  return {u"RESULTS",
          u"RES_ID",
          {{u"RES_RUN_ID", ColumnType::kNumber},
           {u"RES_NAME", ColumnType::kText},
           {u"RES_TYPE", ColumnType::kText},
           {u"RES_DESCRIPTION", ColumnType::kText},
           {u"RES_MODIFIED_BY", ColumnType::kText},
           {u"RES_VER_STAMP", ColumnType::kNumber}},
          u"RES_RUN_ID",
          u""};
}

TableSchema UserAssetSchema() {
  return {u"USER_ASSETS",
          u"UAS_ID",
          {{u"UAS_NAME", ColumnType::kText},
           {u"UAS_OWNER_ID", ColumnType::kNumber},
           {u"UAS_OWNER_TYPE", ColumnType::kText},
           {u"UAS_DISPLAY_TYPE", ColumnType::kText},
           {u"UAS_DESC", ColumnType::kText},
           {u"UAS_HAS_DEPENDENCIES", ColumnType::kNumber},
           {u"UAS_VER_STAMP", ColumnType::kNumber}},
          u"UAS_OWNER_ID",
          u""};
}

// These rows carry no version stamp and StampColumnOf has no entry for them, so UpdateVerStamp
// refuses this table.
TableSchema AssetRepositoryItemSchema() {
  return {u"ASSET_REPOSITORY_ITEMS",
          u"ARI_ID",
          {{u"ARI_PATH", ColumnType::kText},
           {u"ARI_OWNER_ID", ColumnType::kNumber},
           {u"ARI_OWNER_TYPE", ColumnType::kText},
           {u"ARI_SUPPORT_COPY_PASTE", ColumnType::kText},
           {u"ARI_SUPPORT_VERSIONING", ColumnType::kText},
           {u"ARI_FILTER", ColumnType::kNumber}},
          u"ARI_OWNER_ID",
          u""};
}

// Unlike the tables above, no column is named again after the list: both trailing names are empty.
TableSchema DeletedAssetInfoSchema() {
  return {u"DELETED_ASSETS_INFO",
          u"DAI_ID",
          {{u"DAI_ENTITY_TYPE", ColumnType::kText},
           {u"DAI_ENTITY_ID", ColumnType::kNumber},
           {u"DAI_NAME", ColumnType::kText},
           {u"DAI_DELETED_BY", ColumnType::kText}},
          u"",
          u""};
}

void EntityRequests::ServeVersionStamps(Gateway& gateway) {
  gateway.Handle(u"UpdateVerStamp", [this](const GatewayRequest& r) { return VersionStampUpdate(r); });
}

// Reads each row's stamp and writes it back one higher, within one Serve call on lock_.
Reply EntityRequests::VersionStampUpdate(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::u16string table = asked.Get(u"TABLE_NAME").Str();
    const std::u16string column = StampColumnOf(table);
    // Two cases end here: a table StampColumnOf does not know, and a known one whose stamp column
    // this store does not hold.
    if (column.empty() || !store_.HasColumn(table, column)) throw BadRequest("no version stamp");
    const std::vector<std::u16string> ids = Split(asked.Get(u"IDS").Str());
    if (ids.empty()) throw BadRequest("no ids");
    for (const std::u16string& text : ids) {
      const long long id = IdOf(CBstr(text));
      if (!store_.HasRow(table, id)) throw NotFound("no such row");
      ListRequest list;
      list.table = table;
      list.ids = Decimal(id);
      list.fields = column;
      const ListAnswer answer = store_.List(list);
      // The stamp is stored as text and read digit by digit, stopping at the first other
      // character. "41" gives 4, then 41, and is stored as "42"; an empty value stays 0 and is
      // stored as "1".
      long long stamp = 0;
      if (!answer.rows.empty() && !answer.rows.front().fields.empty()) {
        const std::u16string& value = answer.rows.front().fields.front().second;
        for (const char16_t c : value) {
          if (c < u'0' || c > u'9') break;
          stamp = stamp * 10 + (c - u'0');
        }
      }
      store_.Update(table, id, column, Decimal(stamp + 1));
    }
    // The new stamp is not told: a client that needs it has to read the row again.
    return Answer().Text(u"");
  });
}

}  // namespace qv::gateway
