/*
 * Answers fetches, locks, unlocks and lock queries from the project store, and lets a test change
 * or read that store between requests. The constructor binds function names to handlers; each
 * handler reads the request's records, works on the store inside Serve, which is given lock_, and
 * writes its answer as record text. Requests that name several rows are checked in full before the
 * first row is changed. The user a lock belongs to is worked out per request, from the session
 * when a lookup has been set and from the fixed session user otherwise.
 */
#include "tests/gateway/entity_requests/entity_requests.h"

#include <string>
#include <utility>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::gateway {
namespace {

// Gives the fields as the text of one record, so that they can be nested as a single value inside
// an answer record.
std::u16string FieldsRecord(const std::vector<std::pair<std::u16string, std::u16string>>& fields) {
  CFrec record;
  for (const auto& [name, value] : fields) record.Add(name, value);
  return record.WriteText().Str();
}

}  // namespace

EntityRequests::EntityRequests(Gateway& gateway, ProjectStore& store, std::vector<FetchFunction> fetches,
                               RowLock sessionUser, long lockTimeOutHours)
    : store_(store), user_(std::move(sessionUser)), lockTimeOut_(lockTimeOutHours) {
  for (FetchFunction& fetch : fetches) {
    // Each handler owns its table name, since fetches is gone once the constructor returns, and
    // holds this pointer, so the object must stay alive and in place while requests can arrive.
    gateway.Handle(std::move(fetch.function), [this, table = std::move(fetch.table)](const GatewayRequest& r) {
      return Fetch(table, r);
    });
  }
  gateway.Handle(u"ObjectLock", [this](const GatewayRequest& r) { return Lock(r); });
  gateway.Handle(u"ObjectUnlock", [this](const GatewayRequest& r) { return Unlock(r); });
  gateway.Handle(u"IsObjectLocked", [this](const GatewayRequest& r) { return LockState(r); });
}

// The change runs with lock_ held. The mutex is not recursive, so the callback must work on the
// store it is handed and not call Update or Stored on this object.
void EntityRequests::Update(const std::function<void(ProjectStore&)>& change) {
  const std::lock_guard guard(lock_);
  change(store_);
}

// Reads through the store's own list, with one id and one column, so a test sees the value by the
// same route as a request does.
std::u16string EntityRequests::Stored(const std::u16string& table, long long id, const std::u16string& column) {
  const std::lock_guard guard(lock_);
  ListRequest row;
  row.table = table;
  row.ids = Decimal(id);
  row.fields = column;
  const ListAnswer found = store_.List(row);
  return found.rows.empty() ? u"(no row)" : found.rows[0].fields.at(0).second;
}

// One record per entity the store holds: its ID and FIELDS; the ids it
// does not hold and the fields the table lacks are left out, as a server
// leaves them.
Reply EntityRequests::Fetch(const std::u16string& table, const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    // The coverage summary is tested first, so a REQ request carrying COVERAGE_SUMMARY gets it
    // whether or not NEW is there. For the rest the presence of NEW decides, not its value.
    if (table == u"REQ" && asked.Exists(u"COVERAGE_SUMMARY")) return ReqCoverageSummary(asked);
    if (!asked.Exists(u"NEW")) return List(table, asked);
    return FetchEntities(table, asked);
  });
}

Reply EntityRequests::FetchEntities(const std::u16string& table, const CFrec& asked) {
  CheckBaselineNamed(asked);
  ListRequest list;
  list.table = table;
  list.ids = asked.Get(u"IDS").Str();
  // A fetch has to name its rows; without this check the empty filter would be passed on to the
  // store's list.
  if (list.ids.empty()) throw BadRequest("no ids");
  for (const std::u16string& field : Split(asked.Get(u"FIELDS").Str())) {
    // Keeps the columns the table has, in the order asked, with commas between them: if the table
    // has A and C but not B, "A,B,C" becomes "A,C".
    if (store_.HasColumn(table, field)) list.fields += (list.fields.empty() ? u"" : u",") + field;
  }
  AddCalculatedRequirementColumns(store_, table, list.fields);
  CFrec answer;
  for (const ListRow& row : store_.List(list).rows) {
    answer.Add(u"ID", Decimal(row.id));
    answer.Add(u"FIELDS", FieldsRecord(row.fields));
    if (const auto related = RelatedDataOf(table, row.id, asked)) answer.Add(u"RELATED_DATA", *related);
    answer.EndRecord();
  }
  return Answer().Text(answer.GetText().Str());
}

Reply EntityRequests::Lock(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    // A first record without KEY is the header of a batch, which LockBatch reads again from the
    // start of the same input.
    if (!asked.Exists(u"KEY")) return LockBatch(request);
    const std::u16string table = asked.Get(u"TYPE").Str();
    // Stays unset when the client sends no VERSION, so the store can tell that from a version sent
    // as empty text.
    std::optional<std::u16string> version;
    if (asked.Exists(u"VERSION")) version = asked.Get(u"VERSION").Str();
    // The folder trees' lock names the fields in FIELD.
    const std::u16string fields = asked.Get(asked.Exists(u"FIELDS") ? u"FIELDS" : u"FIELD").Str();
    return Answer().Text(LockAnswer(LockUser(request), table, IdOf(asked.Get(u"KEY")), version, Split(fields), asked));
  });
}

// A factory's lock of a list: a header {TYPE, FIELDS}, then {KEY, VERSION}
// per row; one answer record per row, in order. A row the store lacks
// fails the whole call before any row is locked.
Reply EntityRequests::LockBatch(const GatewayRequest& request) {
  CFrec asked{CBstr(request.call->TextInput(0))};
  asked.ReadRecord();
  const std::u16string table = asked.Get(u"TYPE").Str();
  const std::vector<std::u16string> fields = Split(asked.Get(u"FIELDS").Str());
  struct Row {
    long long id;
    std::optional<std::u16string> version;
  };
  // Reading the next record replaces the fields in asked, so the header is copied first;
  // LockAnswer needs it later to see what the request asked for.
  const CFrec header = asked;
  std::vector<Row> rows;
  while (asked.ReadRecord() == 1) {
    Row row{IdOf(asked.Get(u"KEY")), std::nullopt};
    if (asked.Exists(u"VERSION")) row.version = asked.Get(u"VERSION").Str();
    if (!store_.HasRow(table, row.id)) throw NotFound("no such row");
    rows.push_back(std::move(row));
  }
  if (rows.empty()) throw BadRequest("no rows to lock");
  std::u16string answer;
  const RowLock by = LockUser(request);
  // A row whose lock is refused does not stop the others: its record says LOCKED "N" and the loop
  // goes on. Rows 5 and 7 of BUG give two records, with the entries BUG_5 and BUG_7.
  for (const Row& row : rows) answer += LockAnswer(by, table, row.id, row.version, fields, header);
  return Answer().Text(answer);
}

std::u16string EntityRequests::LockAnswer(const RowLock& by, const std::u16string& table, long long id,
                                          const std::optional<std::u16string>& version,
                                          const std::vector<std::u16string>& fields, const CFrec& asked) {
  const LockOutcome outcome = store_.Lock(table, id, by, version, fields);
  CFrec lock;
  lock.Add(u"LOCKED", outcome.locked ? u"Y" : u"N");
  // The holder is sent for a refused lock too, which lets the client name who has the row.
  lock.Add(u"LK_USER", outcome.holder.user);
  lock.Add(u"LK_CLIENT_MACHINE_NAME", outcome.holder.machine);
  lock.Add(u"LK_LOCK_TIME_OUT", Decimal(lockTimeOut_));
  CFrec answer;
  const std::u16string entry = table + u"_" + Decimal(id);
  answer.Add(entry, lock.WriteText());
  CFrec data;
  // The folder trees' lock (FIELD) is answered with each fresh record's ID.
  if (outcome.freshFields && asked.Exists(u"FIELD") && !asked.Exists(u"FIELDS")) data.Add(u"ID", Decimal(id));
  if (outcome.freshFields) data.Add(u"FIELDS", FieldsRecord(*outcome.freshFields));
  if (const auto related = RelatedDataOf(table, id, asked)) data.Add(u"RELATED_DATA", *related);
  // The second entry is written when there are fresh fields or related data to send. For row 12 of
  // BUG the lock is under BUG_12 and this data under BUG_12_DATA.
  if (data.GetCount() > 0) answer.Add(entry + u"_DATA", data.WriteText());
  return answer.WriteText().Str();
}

// A list unlocks its entities in one request, one record each.
Reply EntityRequests::Unlock(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    if (!request.call) throw BadRequest("no call");
    CFrec asked{CBstr(request.call->TextInput(0))};
    std::vector<std::pair<std::u16string, long long>> rows;
    while (asked.ReadRecord() == 1) {
      rows.emplace_back(asked.Get(u"TYPE").Str(), IdOf(asked.Get(u"KEY")));
      // Checked while reading, before the unlocking loop starts, so one unknown row fails the
      // request with no lock released.
      if (!store_.HasRow(rows.back().first, rows.back().second)) throw NotFound("no such row");
    }
    if (rows.empty()) throw BadRequest("no request record");
    const std::u16string user = LockUser(request).user;
    for (const auto& [table, id] : rows) store_.Unlock(table, id, user);
    return Answer().Text(u"");
  });
}

void EntityRequests::SetLockUserOfSession(std::function<std::optional<RowLock>(long long session)> userOf) {
  // Handlers read lockUserOf_ under the same mutex, so it can be replaced while requests are being
  // served.
  std::lock_guard<std::mutex> hold(lock_);
  lockUserOf_ = std::move(userOf);
}

// Falls back to user_ when no lookup is set, the request has no call, or the lookup knows no user
// for the session. The handlers call this inside Serve, so the lookup must not call back into
// methods that take lock_.
RowLock EntityRequests::LockUser(const GatewayRequest& request) const {
  if (lockUserOf_ && request.call) {
    if (std::optional<RowLock> user = lockUserOf_(request.call->sessionId)) return *user;
  }
  return user_;
}

Reply EntityRequests::LockState(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::u16string table = asked.Get(u"TYPE").Str();
    const long long id = IdOf(asked.Get(u"KEY"));
    // A row the store lacks is an error here, not an answer of LOCKED "N", which is kept for a row
    // that exists and is free.
    if (!store_.HasRow(table, id)) throw NotFound("no such row");
    const std::optional<RowLock> held = store_.LockOf(table, id);
    CFrec state;
    state.Add(u"LOCKED", held ? u"Y" : u"N");
    state.Add(u"LK_USER", held ? held->user : u"");
    state.Add(u"LK_CLIENT_MACHINE_NAME", held ? held->machine : u"");
    // Compares user names and not machines, so a lock the same user took on another machine counts
    // as the caller's own. LOCKED is "Y" in that case as well.
    const bool mine = held && held->user == LockUser(request).user;
    state.Add(u"LOKEDBYME", mine ? u"Y" : u"N");
    return Answer().Text(state.WriteText().Str());
  });
}

}  // namespace qv::gateway
