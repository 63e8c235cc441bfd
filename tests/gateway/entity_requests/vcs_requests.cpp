// The server's side of the version control of one entity: the versions it
// keeps, and the test's own requests with its version-control information.
#include <algorithm>
#include <string>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {

namespace {

// The day and time every version is kept with, so that answers repeat.
constexpr const char16_t* kVersionDate = u"2026-12-14";
constexpr const char16_t* kVersionTime = u"10:00:00";

// A version number of a row; a row never checked in is at its first.
long VersionNumber(const std::u16string& text) { return text.empty() ? 1 : static_cast<long>(IdOf(CBstr(text))); }

// The same record serves the version lists and a single version's information. The name a check-in
// gave the version is not part of it.
CFrec VersionRecord(const KeptVersion& kept) {
  CFrec record;
  record.Add(u"version", Decimal(kept.version));
  record.Add(u"desc", kept.comments);
  record.Add(u"DATE", kept.date);
  record.Add(u"TIME", kept.time);
  record.Add(u"owner", kept.user);
  record.Add(u"BASELINES_IDS", kept.baselineIds);
  return record;
}

// One column of a row; empty when the row or the value is missing.
std::u16string ColumnOf(ProjectStore& store, const std::u16string& table, long long id, const std::u16string& column) {
  // The store is asked for one row and one column, so the first field of the first row is the
  // value wanted.
  ListRequest row;
  row.table = table;
  row.ids = Decimal(id);
  row.fields = column;
  const ListAnswer found = store.List(row);
  return found.rows.empty() || found.rows[0].fields.empty() ? std::u16string() : found.rows[0].fields[0].second;
}

}  // namespace

// Keeps a version on a test's behalf. Table, id and number together identify it: adding version 2
// of a row twice replaces the first one, so no number is doubled this way. The row's own version
// column stays as it is.
void EntityRequests::AddVersion(KeptVersion version) {
  const std::lock_guard guard(lock_);
  if (version.date.empty()) version.date = kVersionDate;
  if (version.time.empty()) version.time = kVersionTime;
  // Copied because `version` is moved from below, while the table and id are still needed for the
  // last loop.
  const std::u16string table = version.table;
  const long long id = version.id;
  const auto same = std::find_if(versions_.begin(), versions_.end(), [&](const KeptVersion& kept) {
    return kept.table == table && kept.id == id && kept.version == version.version;
  });
  if (same != versions_.end()) {
    *same = std::move(version);
  } else {
    versions_.push_back(std::move(version));
  }
  // The row's version-control information says whether any version is kept, so it is written again
  // after the list has changed.
  for (const VersionedTable& served : versionedTables_) {
    if (served.table == table) WriteVcsInfo(served, id);
  }
}

std::vector<KeptVersion> EntityRequests::VersionsOf(const std::u16string& table, long long id) {
  const std::lock_guard guard(lock_);
  std::vector<KeptVersion> kept;
  for (const KeptVersion& version : versions_) {
    if (version.table == table && version.id == id) kept.push_back(version);
  }
  return kept;
}

void EntityRequests::SetCheckedOutBy(const std::u16string& table, long long id, const std::u16string& user) {
  const std::lock_guard guard(lock_);
  CheckOutRow(table, id, user);
}

void EntityRequests::SetForceUndoPermitted(bool permitted) {
  const std::lock_guard guard(lock_);
  forceUndoPermitted_ = permitted;
}

void EntityRequests::SetDeleteFilter(std::u16string filter) {
  const std::lock_guard guard(lock_);
  deleteFilter_ = std::move(filter);
}

// Every change of holder goes through here; an empty user means the row is checked in. It takes no
// lock itself, so callers come with lock_ held. A table that is not among versionedTables_ is left
// untouched.
void EntityRequests::CheckOutRow(const std::u16string& table, long long id, const std::u16string& user) {
  for (const VersionedTable& served : versionedTables_) {
    if (served.table != table) continue;
    store_.Update(table, id, served.checkedOutColumn, user);
    if (!served.statusColumn.empty()) {
      store_.Update(table, id, served.statusColumn, user.empty() ? u"Checked_In" : u"Checked_Out");
    }
    // Must follow the updates above, because WriteVcsInfo reads the holder back from the store.
    WriteVcsInfo(served, id);
  }
}

// Finds the highest number, not the version added last, since tests may add them in any order.
// Null means the row has no kept version. The pointer goes into versions_, so it must not be used
// after that vector grows or shrinks.
KeptVersion* EntityRequests::LastVersionOf(const std::u16string& table, long long id) {
  KeptVersion* last = nullptr;
  for (KeptVersion& kept : versions_) {
    if (kept.table == table && kept.id == id && (!last || kept.version > last->version)) last = &kept;
  }
  return last;
}

void EntityRequests::CheckIn(const VersionedTable& table, long long id, const std::u16string& comments,
                             const std::u16string& name) {
  const KeptVersion* last = LastVersionOf(table.table, id);
  // Numbering goes on from the highest kept version, or from the row's own column when none is
  // kept. With versions 1 and 3 kept the new one is 4; with none kept and an empty column,
  // VersionNumber gives 1 and the new one is 2.
  const long version = last ? last->version + 1 : VersionNumber(ColumnOf(store_, table.table, id, table.versionColumn)) + 1;
  versions_.push_back({table.table, id, version, comments, user_.user, kVersionDate, kVersionTime, {}, name});
  // The version and its number are stored before the row is released, because CheckOutRow ends by
  // writing information that is drawn from both.
  store_.Update(table.table, id, table.versionColumn, Decimal(version));
  CheckOutRow(table.table, id, u"");
}

void EntityRequests::WriteVcsInfo(const VersionedTable& table, long long id) {
  // Tables without such a column have nothing to write, and AddVersion may name a row the store
  // does not hold.
  if (table.vcsInfoColumn.empty() || !store_.HasRow(table.table, id)) return;
  const std::u16string holder = ColumnOf(store_, table.table, id, table.checkedOutColumn);
  CFrec info;
  info.Add(u"EXISTINVCS", LastVersionOf(table.table, id) ? u"YES" : u"NO");
  info.Add(u"ISLOCKED", holder.empty() ? u"NO" : u"YES");
  info.Add(u"VC_USER_NAME", holder);
  // Locked means held by anybody, checked out means held by the session user. A row held by
  // someone else therefore has ISLOCKED YES and ISCHECKEDOUT NO.
  info.Add(u"ISCHECKEDOUT", !holder.empty() && holder == user_.user ? u"YES" : u"NO");
  // Taken from the row, not from the kept versions: after SetCurrentVersion the row may stand at a
  // lower number than the last one kept.
  info.Add(u"VC_VERSION_NUMBER", ColumnOf(store_, table.table, id, table.versionColumn));
  info.Add(u"SINGLE_VER", u"N");
  store_.Update(table.table, id, table.vcsInfoColumn, info.WriteText().Str());
}

// Reads the columns from the store at the time of the call, so it has to be called after the
// change it reports.
std::u16string EntityRequests::VcsFieldsAnswer(const VersionedTable& table, long long id) {
  CFrec fields;
  for (const std::u16string* column : {&table.versionColumn, &table.checkedOutColumn, &table.statusColumn,
                                       &table.vcsInfoColumn}) {
    // A table may lack some of these columns; an empty column name marks that, and the field is
    // left out.
    if (!column->empty()) fields.Add(*column, ColumnOf(store_, table.table, id, *column));
  }
  CFrec answer;
  answer.Add(u"ID", Decimal(id));
  answer.Add(u"FIELDS", fields.WriteText());
  if (!deleteFilter_.empty()) answer.Add(u"DELETE_FILTER", deleteFilter_);
  return answer.WriteText().Str();
}

std::u16string EntityRequests::VersionList(const VersionedTable& table, const CFrec& asked) {
  const long long id = IdOf(asked.Get(u"OBJKEY"));
  // Pointers avoid copying the versions; they hold because versions_ does not change while the
  // answer is made.
  std::vector<const KeptVersion*> kept;
  for (const KeptVersion& version : versions_) {
    if (version.table == table.table && version.id == id) kept.push_back(&version);
  }
  std::sort(kept.begin(), kept.end(), [](const KeptVersion* a, const KeptVersion* b) { return a->version < b->version; });
  CFrec answer;
  // Only the presence of VERSIONFILTER chooses the form of the answer; its value is not read.
  if (asked.Exists(u"VERSIONFILTER")) {
    // The names of the versions, and for GetVersionsEx each version's
    // record under its name.
    CFrec names;
    // The names count from 0 whatever the version numbers are: versions 1 and 3 give ver_0 = 1 and
    // ver_1 = 3, and their records follow under "1" and "3".
    for (std::size_t i = 0; i < kept.size(); ++i) names.Add(u"ver_" + Decimal(static_cast<long long>(i)), Decimal(kept[i]->version));
    answer.Add(u"VERSIONS", names.WriteText());
    for (const KeptVersion* version : kept) answer.Add(Decimal(version->version), VersionRecord(*version).WriteText());
    return answer.WriteText().Str();
  }
  // Without the filter each version is a record of its own, all with the same ID, and FIELDS holds
  // just the version number. A row without versions adds no record.
  for (const KeptVersion* version : kept) {
    CFrec fields;
    fields.Add(table.versionColumn, Decimal(version->version));
    answer.Add(u"ID", Decimal(id));
    answer.Add(u"FIELDS", fields.WriteText());
    answer.EndRecord();
  }
  return answer.GetText().Str();
}

// Serves one row, whose holder is read once before any operation. Queries answer from their own
// branches; the operations in the chain at the end change the row and share the last return, which
// sends the fields as they stand afterwards.
Reply EntityRequests::TestVersionRequest(const std::u16string& operation, const CFrec& asked) {
  const VersionedTable& table = VersionedTableOf(asked);
  const long long id = IdOf(asked.Get(u"OBJKEY"));
  if (!store_.HasRow(table.table, id)) throw NotFound("no such row");
  const std::u16string holder = ColumnOf(store_, table.table, id, table.checkedOutColumn);
  const bool mine = !holder.empty() && holder == user_.user;
  const auto refuse = [] { return Answer::Error(kBadRequestError, u"The object is not in a state for the operation."); };
  if (operation == u"GetVersions" || operation == u"GetVersionsEx" || operation == u"GetVersionsEx2") {
    return Answer().Text(VersionList(table, asked));
  }
  if (operation == u"GetCurrentVersion") {
    // The current version by the name its check-in gave it, if any.
    std::u16string current = ColumnOf(store_, table.table, id, table.versionColumn);
    // An empty column is looked up as version 1, so a name kept for version 1 is still found.
    const long number = VersionNumber(current);
    for (const KeptVersion& kept : versions_) {
      if (kept.table == table.table && kept.id == id && kept.version == number && !kept.name.empty()) {
        current = kept.name;
        break;
      }
    }
    CFrec answer;
    answer.Add(u"CURVERSION", current);
    return Answer().Text(answer.WriteText().Str());
  }
  if (operation == u"GetCheckoutOrVersionInfo") {
    if (asked.Get(u"INFOTYPE") == CBstr(u"VERSION")) {
      for (const KeptVersion& kept : versions_) {
        if (kept.table == table.table && kept.id == id && Decimal(kept.version) == asked.Get(u"VERSION").Str()) {
          return Answer().Text(VersionRecord(kept).WriteText().Str());
        }
      }
      throw NotFound("no such version");
    }
    // Any other INFOTYPE asks about the check-out. A row nobody holds gets INFOEXIST NO and
    // nothing more.
    CFrec info;
    info.Add(u"INFOEXIST", holder.empty() ? u"NO" : u"YES");
    if (!holder.empty()) {
      info.Add(u"version", ColumnOf(store_, table.table, id, table.versionColumn));
      info.Add(u"owner", holder);
      info.Add(u"DATE", kVersionDate);
      info.Add(u"TIME", kVersionTime);
    }
    CFrec answer;
    answer.Add(u"CHECKOUTINFO", info.WriteText());
    return Answer().Text(answer.WriteText().Str());
  }
  if (operation == u"VersionsRelationsToBaselines") {
    CFrec answer;
    for (const KeptVersion& kept : versions_) {
      // Versions in no baseline are left out; the others come in the order they were kept, not
      // sorted.
      if (kept.table != table.table || kept.id != id || kept.baselineIds.empty()) continue;
      answer.Add(u"VERSION_NUMBER", Decimal(kept.version));
      answer.Add(u"BASELINES_IDS", kept.baselineIds);
      answer.EndRecord();
    }
    return Answer().Text(answer.GetText().Str());
  }
  if (operation == u"ClearView") return Answer();
  if (operation == u"RefreshVcsInfo") return Answer().Text(VcsFieldsAnswer(table, id));
  if (operation == u"AddObjectToVcs") {
    // A row with any kept version is already under version control and cannot be added again.
    // Otherwise it starts at version 1, checked in.
    if (LastVersionOf(table.table, id)) return refuse();
    versions_.push_back({table.table, id, 1, asked.Get(u"COMMENTS").Str(), user_.user, kVersionDate, kVersionTime, {}});
    store_.Update(table.table, id, table.versionColumn, u"1");
    CheckOutRow(table.table, id, u"");
    return Answer().Text(VcsFieldsAnswer(table, id));
  }
  if (operation == u"DeleteObjectFromVCS") {
    // The versions go first, so that the information CheckOutRow then writes says EXISTINVCS NO.
    versions_.erase(std::remove_if(versions_.begin(), versions_.end(),
                                   [&](const KeptVersion& kept) { return kept.table == table.table && kept.id == id; }),
                    versions_.end());
    CheckOutRow(table.table, id, u"");
    return Answer();
  }
  if (operation == u"CheckOut" || operation == u"LockVcsObject") {
    // Refused for any holder, the session user included: a second check-out of the same row fails.
    if (!holder.empty()) return refuse();
    CheckOutRow(table.table, id, user_.user);
  } else if (operation == u"CheckIn") {
    if (!mine) return refuse();
    CheckIn(table, id, asked.Get(u"COMMENTS").Str(), asked.Get(u"VERSION").Str());
  } else if (operation == u"CheckInAndOverrideLastVersion") {
    if (!mine) return refuse();
    // Only the comments of the last version are replaced. No version is added and the row keeps
    // its number, unlike after CheckIn.
    if (KeptVersion* last = LastVersionOf(table.table, id)) last->comments = asked.Get(u"COMMENTS").Str();
    CheckOutRow(table.table, id, u"");
  } else if (operation == u"UndoCheckout") {
    if (!mine) return refuse();
    CheckOutRow(table.table, id, u"");
  } else if (operation == u"ForceUndoCheckout") {
    if (!forceUndoPermitted_) {
      return Answer::Error(kBadRequestError, u"You do not have the required permissions to execute this action.");
    }
    // The request must name the user who really holds the row; a free row or another name is
    // refused.
    if (holder.empty() || asked.Get(u"CHECKOUT_USER").Str() != holder) return refuse();
    CheckOutRow(table.table, id, u"");
  } else if (operation == u"SetCurrentVersion") {
    if (!holder.empty()) return refuse();
    const std::u16string wanted = asked.Get(u"VERSION").Str();
    const bool known = std::any_of(versions_.begin(), versions_.end(), [&](const KeptVersion& kept) {
      // Numbers are compared as decimal text, so "2" finds version 2 but "02" does not.
      return kept.table == table.table && kept.id == id && Decimal(kept.version) == wanted;
    });
    if (!known) throw NotFound("no such version");
    store_.Update(table.table, id, table.versionColumn, wanted);
    // The holder does not change here, so CheckOutRow is not called and the information has to be
    // written directly.
    WriteVcsInfo(table, id);
  } else {
    throw BadRequest("not a version-control request");
  }
  return Answer().Text(VcsFieldsAnswer(table, id));
}

}  // namespace qv::gateway
