// The server's side of comparisons and library sharing
// (library_sharing_requests.h).
#include "tests/gateway/entity_requests/library_sharing_requests.h"

#include <optional>
#include <utility>

#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::gateway {
namespace {

// The sum has its top bit set, so the cast to int makes it negative and the widening keeps the
// sign. Code 8014 gives 0x80041F4E, which is -2147213490.
constexpr long long Refusal(unsigned code) { return static_cast<long long>(static_cast<int>(0x80040000u + code)); }

// Values of LIB_TYPE. StartTask and the check before a synchronisation need the imported type; the
// check before an import needs the exportable type of its source.
constexpr long long kImportedLibrary = 1;
constexpr long long kExportableLibrary = 2;
// What StartTask can answer in LIBRARY_ASYNCH_RETVAL. These are ordinary answers; a missing row or
// a refused permission is reported as an error instead.
constexpr long long kAlreadyRunning = -1;
constexpr long long kWrongLibraryType = -2;
constexpr long long kStarted = 1;

// A number a request carries, which may be negative (-1: none).
long long SignedOf(const CBstr& text) { return OwnerIdOf(text); }

}  // namespace

// The left and right columns differ only in their prefix, and Compare builds their names from
// prefix and suffix. Renaming one here means changing that loop too.
TableSchema ComparisonSchema() {
  return {u"COMPARISONS",
          u"CMP_ID",
          {{u"CMP_NAME", ColumnType::kText},
           {u"CMP_CREATED_BY", ColumnType::kText},
           {u"CMP_CREATION_DATE", ColumnType::kText},
           {u"CMP_STATE", ColumnType::kNumber},
           {u"CMP_LEFT_VALUE_DOMAIN_NAME", ColumnType::kText},
           {u"CMP_LEFT_VALUE_PROJECT_NAME", ColumnType::kText},
           {u"CMP_LEFT_VALUE_ENTITY_ID", ColumnType::kNumber},
           {u"CMP_LEFT_VALUE_ENTITY_TYPE", ColumnType::kText},
           {u"CMP_RIGHT_VALUE_DOMAIN_NAME", ColumnType::kText},
           {u"CMP_RIGHT_VALUE_PROJECT_NAME", ColumnType::kText},
           {u"CMP_RIGHT_VALUE_ENTITY_ID", ColumnType::kNumber},
           {u"CMP_RIGHT_VALUE_ENTITY_TYPE", ColumnType::kText},
           {u"CMP_VER_STAMP", ColumnType::kNumber}},
          u"",
          u""};
}

// Nodes of both sides of all comparisons share this table, so a reader must filter by
// CNO_COMPARISON_ID and CNO_IS_LEFT_VALUE, as Change does.
TableSchema ComparisonNodeSchema() {
  return {u"COMPARISON_NODES",
          u"CNO_ID",
          {{u"CNO_COMPARISON_ID", ColumnType::kNumber},
           {u"CNO_PARENT_ID", ColumnType::kNumber},
           {u"CNO_IS_LEFT_VALUE", ColumnType::kText},
           {u"CNO_IS_GHOST", ColumnType::kText},
           {u"CNO_CHANGE_TYPE", ColumnType::kNumber},
           {u"CNO_PATH", ColumnType::kText},
           {u"CNO_ENTITY_ID", ColumnType::kNumber},
           {u"CNO_ENTITY_NAME", ColumnType::kText},
           {u"CNO_ENTITY_TYPE", ColumnType::kText},
           {u"CNO_VER_STAMP", ColumnType::kNumber}},
          u"CNO_PARENT_ID",
          u""};
}

// The handlers hold a pointer to this object and a reference to the store, so both must live as
// long as the gateway may call them.
LibrarySharingRequests::LibrarySharingRequests(Gateway& gateway, ProjectStore& store, std::u16string domain,
                                               std::u16string project)
    : store_(store), domain_(std::move(domain)), project_(std::move(project)) {
  gateway.Handle(u"CompareEntities", [this](const GatewayRequest& r) { return Compare(r); });
  gateway.Handle(u"CompareEntitiesReportToCSV", [this](const GatewayRequest& r) { return Csv(r); });
  gateway.Handle(u"GetNextChange", [this](const GatewayRequest& r) { return Change(r, true); });
  gateway.Handle(u"GetPrevChange", [this](const GatewayRequest& r) { return Change(r, false); });
  gateway.Handle(u"GetLibraryInfo", [this](const GatewayRequest& r) { return LibraryInfo(r); });
  gateway.Handle(u"ImportLibraryData", [this](const GatewayRequest& r) { return StartTask(r, false); });
  gateway.Handle(u"SyncLibraries", [this](const GatewayRequest& r) { return StartTask(r, true); });
  gateway.Handle(u"GetLibraryTaskId", [this](const GatewayRequest& r) { return TaskId(r); });
  for (const char16_t* kind : {u"CreateBaselineVerification", u"SyncLibrariesVerification",
                               u"ImportLibraryVerification"}) {
    // Each handler keeps its own copy of the name, by which Verify picks its checks.
    const std::u16string name(kind);
    gateway.Handle(name, [this, name](const GatewayRequest& r) { return Verify(r, name); });
  }
}

// Sets what Compare answers for this comparison when the left side is a library or a baseline. A
// later call replaces both trees. It takes the same lock as the handlers, so a test may call it
// while requests are served.
void LibrarySharingRequests::SetTreeAnswer(long long comparison, std::u16string leftTree, std::u16string rightTree) {
  const std::lock_guard guard(lock_);
  trees_[comparison] = {std::move(leftTree), std::move(rightTree)};
}

// The counterpart of SetTreeAnswer for the other entity types, which Compare answers with one list
// of results.
void LibrarySharingRequests::SetResults(long long comparison, std::u16string results) {
  const std::lock_guard guard(lock_);
  results_[comparison] = std::move(results);
}

// Replaces the lines of the comparison's report. Csv numbers them from 1 in this order.
void LibrarySharingRequests::SetCsvLines(long long comparison, std::vector<std::u16string> lines) {
  const std::lock_guard guard(lock_);
  csv_[comparison] = std::move(lines);
}

// Adds one record to those already there, where the setters above replace. LibraryInfo gives the
// records back in the order they were added, with the names and values as passed.
void LibrarySharingRequests::AddUsedBy(long long library,
                                       std::vector<std::pair<std::u16string, std::u16string>> record) {
  const std::lock_guard guard(lock_);
  usedBy_[library].push_back(std::move(record));
}

// Everything is permitted until it is refused here. The action has to be one of the names Refused
// is asked about, such as "compare"; another spelling has no effect on the requests.
void LibrarySharingRequests::SetPermitted(const std::u16string& action, bool permitted) {
  const std::lock_guard guard(lock_);
  if (permitted) {
    refused_.erase(action);
  } else {
    refused_.insert(action);
  }
}

// A started task stays in tasks_ until this is called; no request ends it. Afterwards TaskId
// answers 0 and the library can start a new task, which gets a new number.
void LibrarySharingRequests::EndTask(long long library) {
  const std::lock_guard guard(lock_);
  tasks_.erase(library);
}

// Gives the error reply for a refused action, or nullopt if the handler may go on. Every action
// that a handler passes in needs a code in the table, because at() throws for a name it does not
// hold.
std::optional<Reply> LibrarySharingRequests::Refused(const std::u16string& action) {
  static const std::map<std::u16string, unsigned> kCodes{
      {u"compare", 8014}, {u"import_library", 8009}, {u"sync_library", 8011}, {u"capture_baseline", 8012}};
  if (!refused_.count(action)) return std::nullopt;
  return Answer::Error(Refusal(kCodes.at(action)), u"You do not have the required permissions to execute this action.");
}

// Reads one column of one row as text. A missing row throws NotFound, so callers that want to
// treat it otherwise test HasRow first; a row that comes back without the field gives empty text.
// It takes no lock, as its callers already run inside Serve.
std::u16string LibrarySharingRequests::Column(const std::u16string& table, long long id, const std::u16string& column) {
  ListRequest asked;
  asked.table = table;
  asked.ids = Decimal(id);
  asked.fields = column;
  const ListAnswer answer = store_.List(asked);
  if (answer.rows.empty()) throw NotFound("no such row");
  return answer.rows.front().fields.empty() ? std::u16string() : answer.rows.front().fields.front().second;
}

// The last baseline is the one with the highest row id: of baselines 3 and 7 it is 7. The result
// is 0 when the library has none, which LibraryInfo relies on.
long long LibrarySharingRequests::LastBaselineOf(long long library) {
  ListRequest asked;
  asked.table = u"BASELINES";
  asked.fields = u"BL_LIB_ID";
  long long last = 0;
  for (const ListRow& row : store_.List(asked).rows) {
    if (!row.fields.empty() && row.fields.front().second == Decimal(library) && row.id > last) last = row.id;
  }
  return last;
}

// Records both sides in the comparison's row, adds root nodes where they are due, and then answers
// with the texts set beforehand. The differences themselves are not worked out here.
Reply LibrarySharingRequests::Compare(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long id = IdOf(asked.Get(u"CMP_ID"));
    if (!store_.HasRow(u"COMPARISONS", id)) throw NotFound("no such comparison");
    CFrec sides[2] = {CFrec(asked.Get(u"LHV")), CFrec(asked.Get(u"RHV"))};
    for (CFrec& side : sides) side.ReadRecord();
    // The left side's type alone decides between trees and a list of results.
    const std::u16string type = sides[0].Get(u"ENTITY_TYPE").Str();
    const bool tree = type == u"LIBRARIES" || type == u"BASELINES";
    if (tree) {
      // Asked before the first update, so a refused comparison leaves its row and nodes unchanged.
      // Comparisons of other types are not subject to this permission.
      if (auto refusal = Refused(u"compare")) return *refusal;
    }
    // The comparison record remembers what it compared.
    const char16_t* prefixes[2] = {u"CMP_LEFT_VALUE_", u"CMP_RIGHT_VALUE_"};
    for (int i = 0; i < 2; ++i) {
      const std::u16string prefix(prefixes[i]);
      // The request's DOMAIN_ID and PROJECT_ID are stored in the columns that end in DOMAIN_NAME
      // and PROJECT_NAME, hence the separate lines instead of one shared suffix.
      store_.Update(u"COMPARISONS", id, prefix + u"DOMAIN_NAME", sides[i].Get(u"DOMAIN_ID").Str());
      store_.Update(u"COMPARISONS", id, prefix + u"PROJECT_NAME", sides[i].Get(u"PROJECT_ID").Str());
      store_.Update(u"COMPARISONS", id, prefix + u"ENTITY_ID", sides[i].Get(u"ENTITY_ID").Str());
      store_.Update(u"COMPARISONS", id, prefix + u"ENTITY_TYPE", sides[i].Get(u"ENTITY_TYPE").Str());
    }
    if (tree) AddRootsOnce(id, sides[0], sides[1]);
    CFrec answer;
    if (tree) {
      // A comparison for which no trees were set answers both entries with empty text; they are
      // not left out.
      const auto found = trees_.find(id);
      answer.Add(u"LEFTTREE", found == trees_.end() ? u"" : found->second.first);
      answer.Add(u"RIGHTTREE", found == trees_.end() ? u"" : found->second.second);
    } else {
      const auto found = results_.find(id);
      answer.Add(u"RESULTS_LIST", found == results_.end() ? u"" : found->second);
    }
    return Answer().Text(answer.WriteText().Str());
  });
}

// Gives each baseline side a root node for the library it belongs to. One existing node of the
// comparison is enough to stop, so comparing again does not double the roots, and nodes a test put
// in beforehand are kept as they are.
void LibrarySharingRequests::AddRootsOnce(long long comparison, const CFrec& left, const CFrec& right) {
  // A store set up without the node table can still serve Compare; it just gets no nodes.
  if (!store_.HasColumn(u"COMPARISON_NODES", u"CNO_COMPARISON_ID")) return;
  ListRequest all;
  all.table = u"COMPARISON_NODES";
  all.fields = u"CNO_COMPARISON_ID";
  for (const ListRow& row : store_.List(all).rows) {
    if (!row.fields.empty() && row.fields.front().second == Decimal(comparison)) return;
  }
  const CFrec* sides[2] = {&left, &right};
  for (int i = 0; i < 2; ++i) {
    // A side that is itself a library gets no root; only a baseline is followed to its library.
    if (sides[i]->Get(u"ENTITY_TYPE").Str() != u"BASELINES") continue;
    const long long baseline = IdOf(sides[i]->Get(u"ENTITY_ID"));
    if (!store_.HasRow(u"BASELINES", baseline)) throw NotFound("no such baseline");
    const long long library = IdOf(CBstr(Column(u"BASELINES", baseline, u"BL_LIB_ID")));
    const std::u16string name = Column(u"LIBRARIES", library, u"LIB_NAME");
    // The node carries the library's id and name, not the baseline's. Parent -1 marks it as a
    // root, and change type 0 makes Change pass over it.
    store_.Insert(u"COMPARISON_NODES", store_.NextId(u"COMPARISON_NODES"),
                  {{u"CNO_COMPARISON_ID", Decimal(comparison)}, {u"CNO_PARENT_ID", u"-1"},
                   {u"CNO_IS_LEFT_VALUE", i == 0 ? u"Y" : u"N"}, {u"CNO_IS_GHOST", u"N"}, {u"CNO_CHANGE_TYPE", u"0"},
                   {u"CNO_PATH", name}, {u"CNO_ENTITY_ID", Decimal(library)}, {u"CNO_ENTITY_NAME", name},
                   {u"CNO_ENTITY_TYPE", u"LIBRARIES"}, {u"CNO_VER_STAMP", u"1"}});
  }
}

// Answers the lines set by SetCsvLines as entries LINE1, LINE2 and so on. With none set, the
// nested record is empty and the request still succeeds.
Reply LibrarySharingRequests::Csv(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long id = IdOf(asked.Get(u"CMP_ID"));
    if (!store_.HasRow(u"COMPARISONS", id)) throw NotFound("no such comparison");
    CFrec lines;
    long long number = 0;
    for (const std::u16string& line : csv_[id]) lines.Add(u"LINE" + Decimal(++number), line);
    CFrec answer;
    answer.Add(u"COMPARISON_CSV", lines.WriteText());
    return Answer().Text(answer.WriteText().Str());
  });
}

// Steps to the nearest changed node by row id, within the comparison and side of the given node.
// If 4, 6 and 9 are changed, then from 6 the next is 9 and the previous is 4; from 9 the next is
// 0, meaning there is none.
Reply LibrarySharingRequests::Change(const GatewayRequest& request, bool next) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long id = IdOf(asked.Get(u"CNO_ID"));
    const std::u16string comparison = Column(u"COMPARISON_NODES", id, u"CNO_COMPARISON_ID");
    const std::u16string side = Column(u"COMPARISON_NODES", id, u"CNO_IS_LEFT_VALUE");
    ListRequest all;
    all.table = u"COMPARISON_NODES";
    all.fields = u"CNO_COMPARISON_ID,CNO_IS_LEFT_VALUE,CNO_CHANGE_TYPE";
    long long found = 0;
    for (const ListRow& row : store_.List(all).rows) {
      // The size is tested first because the three fields are then read by index.
      if (row.fields.size() < 3 || row.fields[0].second != comparison || row.fields[1].second != side) continue;
      const std::u16string& change = row.fields[2].second;
      // An empty change type counts as unchanged, just like 0.
      if (change.empty() || change == u"0") continue;
      // Forwards, the lowest id above the start is wanted, so 0 has to be treated as nothing found
      // yet. Backwards, the highest id below it is wanted, and 0 serves as the starting maximum.
      // Neither depends on the order in which the rows are listed.
      if (next && row.id > id && (found == 0 || row.id < found)) found = row.id;
      if (!next && row.id < id && row.id > found) found = row.id;
    }
    CFrec answer;
    answer.Add(u"CNO_ID", Decimal(found));
    return Answer().Text(answer.WriteText().Str());
  });
}

// Builds up to three nested parts: the library itself if the request has a THIS_LIB_INFO entry,
// its source if it was imported, and the records of its users in every answer.
Reply LibrarySharingRequests::LibraryInfo(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long id = IdOf(asked.Get(u"LIB_ID"));
    if (!store_.HasRow(u"LIBRARIES", id)) throw NotFound("no such library");
    CFrec answer;
    if (asked.Exists(u"THIS_LIB_INFO")) {
      CFrec info;
      info.Add(u"DOMAIN_NAME", domain_);
      info.Add(u"PROJECT_NAME", project_);
      info.Add(u"LIB_NAME", Column(u"LIBRARIES", id, u"LIB_NAME"));
      info.Add(u"LIBRARY_ID", Decimal(id));
      const long long baseline = LastBaselineOf(id);
      // Without a baseline the name is empty and the id is 0. Calling Column with id 0 would look
      // for a row instead of giving this answer.
      info.Add(u"BL_NAME", baseline ? Column(u"BASELINES", baseline, u"BL_NAME") : u"");
      info.Add(u"BASELINE_ID", Decimal(baseline));
      answer.Add(u"THIS_LIB_INFO", info.WriteText());
    }
    if (Column(u"LIBRARIES", id, u"LIB_TYPE") == Decimal(kImportedLibrary)) {
      CFrec source;
      for (const char16_t* column : {u"LIB_CFR_DOMAIN_NAME", u"LIB_CFR_PROJECT_NAME", u"LIB_CFR_LIBRARY_ORIGNAME",
                                     u"LIB_CFR_LIBRARY_ID", u"LIB_CFR_BASELINE_ORIGNAME", u"LIB_CFR_BASELINE_ID"}) {
        // The column's name is also the name of the entry in the answer, so the client reads the
        // source under the names of the store.
        source.Add(column, Column(u"LIBRARIES", id, column));
      }
      answer.Add(u"IMPORTED_LIB_INFO", source.WriteText());
    }
    CFrec records;
    for (const auto& record : usedBy_[id]) {
      for (const auto& [name, value] : record) records.Add(name, value);
      // Closes one user's record, so that several can stand one after another in USED_BY_RECORDS.
      records.EndRecord();
    }
    CFrec exportable;
    exportable.Add(u"USED_BY_RECORDS", records.GetText());
    answer.Add(u"EXPORTABLE_LIB_INFO", exportable.WriteText());
    return Answer().Text(answer.WriteText().Str());
  });
}

// Serves both the import and the synchronisation, which differ in the permission, in the entry
// that names the library, and in the baseline that only the latter requires. It marks a task as
// running but copies no data; the task lasts until EndTask.
Reply LibrarySharingRequests::StartTask(const GatewayRequest& request, bool sync) {
  return Serve(lock_, [&]() -> Reply {
    if (auto refusal = Refused(sync ? u"sync_library" : u"import_library")) return *refusal;
    const CFrec asked = RequestRecord(request);
    const long long id = IdOf(asked.Get(sync ? u"DEST_LIBRARY_ID" : u"LIB_ID"));
    if (!store_.HasRow(u"LIBRARIES", id)) throw NotFound("no such library");
    if (sync) {
      const long long baseline = IdOf(asked.Get(u"BASELINE_ID"));
      if (!store_.HasRow(u"BASELINES", baseline)) throw NotFound("no such baseline");
    }
    long long result = kStarted;
    // The type is tested first, so a library that is not imported answers -2 whatever else holds.
    // A second start while the first task runs answers -1 and keeps the first task's number.
    if (Column(u"LIBRARIES", id, u"LIB_TYPE") != Decimal(kImportedLibrary)) {
      result = kWrongLibraryType;
    } else if (tasks_.count(id)) {
      result = kAlreadyRunning;
    } else {
      // The counter moves only when a task really starts, and TaskId gives out the number stored
      // here.
      tasks_[id] = nextTask_++;
    }
    CFrec answer;
    answer.Add(u"LIBRARY_ASYNCH_RETVAL", result == kStarted ? u"1" : (result == kAlreadyRunning ? u"-1" : u"-2"));
    return Answer().Text(answer.WriteText().Str());
  });
}

// Answers 0 when no task of the library is running, which includes the time after EndTask.
Reply LibrarySharingRequests::TaskId(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long id = IdOf(asked.Get(u"LIB_ID"));
    if (!store_.HasRow(u"LIBRARIES", id)) throw NotFound("no such library");
    const auto found = tasks_.find(id);
    CFrec answer;
    answer.Add(u"TASK_ID", Decimal(found == tasks_.end() ? 0 : found->second));
    return Answer().Text(answer.WriteText().Str());
  });
}

// Collects the reason for a failed check in why; an empty reason means passed. A refused
// permission or an unknown library is an error reply, while a failed check is a normal answer with
// N and the reason. Nothing is changed, so StartTask makes its own tests again.
Reply LibrarySharingRequests::Verify(const GatewayRequest& request, const std::u16string& kind) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    std::u16string why;
    if (kind == u"CreateBaselineVerification") {
      if (auto refusal = Refused(u"capture_baseline")) return *refusal;
      const long long id = IdOf(asked.Get(u"LIB_ID"));
      if (!store_.HasRow(u"LIBRARIES", id)) throw NotFound("no such library");
      if (tasks_.count(id)) why = u"A task of the library is running.";
    } else if (kind == u"SyncLibrariesVerification") {
      if (auto refusal = Refused(u"sync_library")) return *refusal;
      const long long id = IdOf(asked.Get(u"DEST_LIBRARY_ID"));
      if (!store_.HasRow(u"LIBRARIES", id)) throw NotFound("no such library");
      // Read as a signed number because the client may send -1 for no baseline. That then fails
      // the check with a reason below.
      const long long baseline = SignedOf(asked.Get(u"SOURCE_BASELINE_ID"));
      // The first test that fails gives the one reason reported: an unimported library with no
      // baseline is told only that it is not imported.
      if (Column(u"LIBRARIES", id, u"LIB_TYPE") != Decimal(kImportedLibrary)) {
        why = u"The library is not imported.";
      } else if (tasks_.count(id)) {
        why = u"A task of the library is running.";
      } else if (baseline <= 0) {
        why = u"No baseline to synchronise from.";
      }
    } else {
      // The remaining kind, ImportLibraryVerification, checks the library shared from, not the one
      // imported into; hence the exportable type.
      if (auto refusal = Refused(u"import_library")) return *refusal;
      const long long id = IdOf(asked.Get(u"SOURCE_LIBRARY_ID"));
      if (!store_.HasRow(u"LIBRARIES", id)) throw NotFound("no such library");
      const long long baseline = SignedOf(asked.Get(u"SOURCE_BASELINE_ID"));
      if (Column(u"LIBRARIES", id, u"LIB_TYPE") != Decimal(kExportableLibrary)) {
        // The order matters: Column throws for a missing row, so HasRow has to come before it for
        // an unknown baseline to be answered with a reason. A baseline of another library fails in
        // the same way.
        why = u"The library cannot be shared.";
      } else if (baseline <= 0 || !store_.HasRow(u"BASELINES", baseline) ||
                 Column(u"BASELINES", baseline, u"BL_LIB_ID") != Decimal(id)) {
        why = u"The baseline is not one of the library's.";
      }
    }
    CFrec answer;
    // VERIFICATION_RESULT and RESULT_FILES are present in a passed answer too, both then empty.
    answer.Add(u"IS_VERIFICATION_PASSED", why.empty() ? u"Y" : u"N");
    answer.Add(u"VERIFICATION_RESULT", why);
    answer.Add(u"RESULT_FILES", u"");
    return Answer().Text(answer.WriteText().Str());
  });
}

}  // namespace qv::gateway
