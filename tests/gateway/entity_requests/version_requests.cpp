// The server's side of the version control of lists of entities, from the
// project store: a row is checked out by the session user until it is
// checked in (its version number moves on) or its check-out is undone.
#include <algorithm>
#include <string>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {

// Three operations come either for a list of rows or for a single one, so they go through
// VersionChange, which tells the two apart. The others go straight to TestVersionRequest.
void EntityRequests::ServeVersionControl(Gateway& gateway, std::vector<VersionedTable> tables) {
  versionedTables_ = std::move(tables);
  gateway.Handle(u"GetCheckedOutCount", [this](const GatewayRequest& r) { return CheckedOutCount(r); });
  for (const char16_t* operation : {u"CheckOut", u"CheckIn", u"UndoCheckout"}) {
    // The name is copied into the handler, as one body serves several operations and needs to know
    // which was asked.
    gateway.Handle(operation, [this, name = std::u16string(operation)](const GatewayRequest& r) {
      return VersionChange(name, r);
    });
  }
  for (const char16_t* operation :
       {u"AddObjectToVcs", u"DeleteObjectFromVCS", u"ForceUndoCheckout", u"SetCurrentVersion", u"LockVcsObject",
        u"GetCurrentVersion", u"GetVersions", u"GetVersionsEx", u"GetCheckoutOrVersionInfo", u"RefreshVcsInfo",
        u"ClearView", u"CheckInAndOverrideLastVersion", u"GetVersionsEx2", u"VersionsRelationsToBaselines"}) {
    gateway.Handle(operation, [this, name = std::u16string(operation)](const GatewayRequest& r) {
      return Serve(lock_, [&]() -> Reply { return TestVersionRequest(name, RequestRecord(r)); });
    });
  }
}

// Returns a reference into versionedTables_, so the list must not be replaced while a request is
// using it. An unknown table ends the request with BadRequest.
const VersionedTable& EntityRequests::VersionedTableOf(const CFrec& asked) const {
  const std::u16string table = asked.Get(u"TABLE_NAME").Str();
  for (const VersionedTable& served : versionedTables_) {
    if (served.table == table) return served;
  }
  throw BadRequest("not a versioned table");
}

Reply EntityRequests::CheckedOutCount(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const VersionedTable& table = VersionedTableOf(asked);
    // A list owned by a parent counts that parent's rows only.
    const bool byParent = !table.parentColumn.empty() && asked.Exists(u"PARENT_ID");
    const std::u16string parent = asked.Get(u"PARENT_ID").Str();
    // The parent column is fetched only when the count is limited to one parent, because the
    // filter below reads it from each row.
    const std::u16string columns = table.checkedOutColumn + (byParent ? u"," + table.parentColumn : u"");
    long long count = 0;
    for (const ListRow& row : AllRows(store_, table.table, columns)) {
      if (byParent && ValueOf(row, table.parentColumn) != parent) continue;
      if (ValueOf(row, table.checkedOutColumn) == user_.user) ++count;
    }
    CFrec answer;
    answer.Add(u"VC_CHECKED_OUT_COUNT", Decimal(count));
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::VersionChange(const std::u16string& operation, const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    // OBJTYPE marks a request about one entity. It is passed on from inside this Serve call, since
    // TestVersionRequest does no locking of its own.
    if (asked.Exists(u"OBJTYPE")) return TestVersionRequest(operation, asked);
    const VersionedTable& table = VersionedTableOf(asked);
    std::vector<long long> ids;
    for (const std::u16string& id : Split(asked.Get(u"OBJKEY").Str())) ids.push_back(IdOf(CBstr(id)));
    if (ids.empty()) throw BadRequest("no entities");
    std::u16string columns = table.versionColumn + u"," + table.checkedOutColumn;
    if (!table.statusColumn.empty()) columns += u"," + table.statusColumn;
    // Looked up by id because the loops below go over the table's rows, where a missing id would
    // simply never turn up and pass unnoticed.
    for (const long long id : ids) {
      if (!store_.HasRow(table.table, id)) throw NotFound("no such row");
    }
    // The whole list is checked before any row changes.
    for (const ListRow& row : AllRows(store_, table.table, columns)) {
      if (std::find(ids.begin(), ids.end(), row.id) == ids.end()) continue;
      const bool mine = ValueOf(row, table.checkedOutColumn) == user_.user;
      // One comparison covers both directions: CheckOut fails on a row the user already has (true
      // == true), while CheckIn and UndoCheckout fail on a row the user does not have (false ==
      // false).
      if ((operation == u"CheckOut") == mine) throw BadRequest("not in a state for the operation");
    }
    // The loop follows the rows and not the ids, so an id given twice does not add two versions in
    // one check-in.
    for (const ListRow& row : AllRows(store_, table.table, columns)) {
      if (std::find(ids.begin(), ids.end(), row.id) == ids.end()) continue;
      if (operation == u"CheckOut") {
        CheckOutRow(table.table, row.id, user_.user);
      } else if (operation == u"CheckIn") {
        CheckIn(table, row.id, asked.Get(u"COMMENTS").Str());
      } else {
        CheckOutRow(table.table, row.id, u"");
      }
    }
    // The columns are read from the store again, so the answer shows the new holder, status and
    // version.
    return Answer().Text(RowsAnswer(store_, table.table, ids, columns));
  });
}

}  // namespace qv::gateway
