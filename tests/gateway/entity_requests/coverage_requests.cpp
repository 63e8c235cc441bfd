// The server's side of requirement coverage, from the project store's
// REQ_COVER rows: lists of a test's, instance's or requirement's coverage
// with the other side's columns, covers by request or by a new row's
// post, the change of a row's mode, removals with the counts they change,
// and the coverage summaries.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

constexpr const char16_t* kCoverColumns =
    u"RC_REQ_ID,RC_ENTITY_ID,RC_ENTITY_TYPE,RC_COVERAGE_MODE,RC_ENTITY_STATUS,RC_ENTITY_NAME";
// The server's refusal of a cover the session user may not make.
constexpr long long kNoPermissionError = static_cast<long long>(static_cast<int>(0x80040000u + 1300));

// One REQ_COVER row with its ids as numbers. The type names the table the entity belongs to, TEST
// or TESTCYCL; a test and an instance can have the same id, so the entity means nothing without
// it.
struct CoverRow {
  long long id = 0;
  long long req = 0;
  long long entity = 0;
  std::u16string type;
  std::u16string status;
};

std::vector<CoverRow> CoverRows(ProjectStore& store) {
  std::vector<CoverRow> rows;
  for (const ListRow& row : AllRows(store, u"REQ_COVER", kCoverColumns)) {
    rows.push_back({row.id, IdOf(CBstr(ValueOf(row, u"RC_REQ_ID"))), IdOf(CBstr(ValueOf(row, u"RC_ENTITY_ID"))),
                    ValueOf(row, u"RC_ENTITY_TYPE"), ValueOf(row, u"RC_ENTITY_STATUS")});
  }
  return rows;
}

// For a requirement only the id counts and the type is ignored, so a requirement's count takes in
// tests and instances together, and callers may pass any type. For a covering entity both the type
// and the id must match.
long long CountOf(const std::vector<CoverRow>& rows, bool requirement, const std::u16string& type, long long id) {
  return std::count_if(rows.begin(), rows.end(), [&](const CoverRow& row) {
    return requirement ? row.req == id : row.type == type && row.entity == id;
  });
}

// One column of one row; empty when the table lacks the column or the row.
std::u16string ColumnOf(ProjectStore& store, const std::u16string& table, long long id, const std::u16string& column) {
  if (!store.HasColumn(table, column)) return {};
  ListRequest list;
  list.table = table;
  list.ids = Decimal(id);
  list.fields = column;
  const ListAnswer answer = store.List(list);
  return answer.rows.empty() ? std::u16string() : ValueOf(answer.rows.front(), column);
}

// The stored counters follow the rows, as the server keeps them.
void StoreCounts(ProjectStore& store) {
  // Has to run after each insertion or removal of coverage rows. Every row of the three tables is
  // written again, not just those touched, so a counter whose last cover was removed goes back to
  // 0.
  const std::vector<CoverRow> rows = CoverRows(store);
  const struct {
    const char16_t* table;
    const char16_t* column;
    bool requirement;
    const char16_t* type;
  } counters[] = {{u"REQ", u"COVER_COUNT", true, u""},
                  {u"TEST", u"TEST_COVER_COUNT", false, u"TEST"},
                  {u"TESTCYCL", u"TEST_INSTANCE_COVER_COUNT", false, u"TESTCYCL"}};
  for (const auto& counter : counters) {
    // A store without the counter column has nothing to keep up to date for that table.
    if (!store.HasColumn(counter.table, counter.column)) continue;
    for (const ListRow& row : AllRows(store, counter.table, counter.column)) {
      store.Update(counter.table, row.id, counter.column,
                   Decimal(CountOf(rows, counter.requirement, counter.type, row.id)));
    }
  }
}

// The other side's columns asked for, of the row's requirement or test.
void AddOtherSide(ProjectStore& store, const std::u16string& table, long long id, const std::u16string& fields,
                  CFrec& values) {
  for (const std::u16string& field : Split(fields)) {
    // Fields that REQ_COVER has itself are already in the values from its own row. Fields the
    // other table lacks are left out rather than answered empty.
    if (store.HasColumn(u"REQ_COVER", field) || !store.HasColumn(table, field)) continue;
    values.Add(field, ColumnOf(store, table, id, field));
  }
}

}  // namespace

// RC_ENTITY_STATUS and RC_ENTITY_NAME are copies that CoverageCover takes when it inserts a row.
// CoverageModePost refuses to change them.
TableSchema CoverageSchema() {
  return {u"REQ_COVER",
          u"RC_ITEM_ID",
          {{u"RC_REQ_ID", ColumnType::kNumber},
           {u"RC_ENTITY_ID", ColumnType::kNumber},
           {u"RC_ENTITY_TYPE", ColumnType::kText},
           {u"RC_COVERAGE_MODE", ColumnType::kText},
           {u"RC_ENTITY_STATUS", ColumnType::kText},
           {u"RC_ENTITY_NAME", ColumnType::kText}},
          u"",
          u""};
}

// Registers the coverage handlers and tells the store how to follow REQ_COVER in both directions,
// from tests to requirements and from requirements to tests, for filters that cross the two
// tables.
void EntityRequests::ServeCoverage(Gateway& gateway) {
  gateway.Handle(u"GetCoverage", [this](const GatewayRequest& r) { return CoverageList(r); });
  gateway.Handle(u"CoverReq", [this](const GatewayRequest& r) { return CoverageCover(r); });
  gateway.Handle(u"PostReqCover", [this](const GatewayRequest& r) { return CoverageModePost(r); });
  gateway.Handle(u"RemoveReqCover", [this](const GatewayRequest& r) { return CoverageRemove(r); });
  // The requirements a test filter's tests cover.
  store_.AddCrossRelation({u"REQ", u"REQ-TEST", u"REQ_COVER", u"RC_ENTITY_ID", u"RC_REQ_ID", u"TEST"});
  // The tests covering the requirements a requirement filter selects.
  store_.AddCrossRelation({u"TEST", u"TEST-REQ", u"REQ_COVER", u"RC_REQ_ID", u"RC_ENTITY_ID", u"REQ"});
  gateway.Handle(u"GetRepresentativeRequirementCoverage",
                 [this](const GatewayRequest& r) { return RepresentativeCoverage(r); });
  gateway.Handle(u"GetCoverEntitiesSummaryStatus", [this](const GatewayRequest& r) { return CoverageSummary(r, false); });
  gateway.Handle(u"GetCoverEntitiesSummaryStatusByCoverageFilter",
                 [this](const GatewayRequest& r) { return CoverageSummary(r, true); });
}

// CoverageCover looks at this before it reads the request, so a refused cover stores nothing,
// whatever was asked.
void EntityRequests::SetCoverPermitted(bool permitted) {
  const std::lock_guard guard(lock_);
  coverPermitted_ = permitted;
}

// A separate switch from the one for adding, so a test can refuse removals while covers still
// succeed.
void EntityRequests::SetCoverRemovalPermitted(bool permitted) {
  const std::lock_guard guard(lock_);
  coverRemovalPermitted_ = permitted;
}

// The requirements whose path begins with the path (the sub-tree it heads).
std::set<long long> EntityRequests::RequirementsBelow(const std::u16string& path) {
  // The requirement at the head is included, because its path begins with itself. For the path
  // "AAB", "AAB" and "AABAAC" match and "AAC" does not. An empty path would be the beginning of
  // every path, so it gives an empty set instead.
  std::set<long long> below;
  if (path.empty() || !store_.HasColumn(u"REQ", u"RQ_REQ_PATH")) return below;
  for (const ListRow& row : AllRows(store_, u"REQ", u"RQ_REQ_PATH")) {
    if (ValueOf(row, u"RQ_REQ_PATH").rfind(path, 0) == 0) below.insert(row.id);
  }
  return below;
}

// Counts coverage rows, not requirements: one requirement with three covers adds three. The map
// puts the statuses in sorted order. No lock is taken here, so the caller has to hold it.
Reply EntityRequests::ReqCoverageSummary(const CFrec& asked) {
  const std::set<long long> below = RequirementsBelow(asked.Get(u"RQ_REQ_PATH").Str());
  std::map<std::u16string, long long> statuses;
  for (const CoverRow& row : CoverRows(store_)) {
    if (below.count(row.req) > 0) ++statuses[row.status];
  }
  CFrec answer;
  for (const auto& [status, count] : statuses) {
    answer.Add(u"STATUS", status);
    answer.Add(u"COUNT", Decimal(count));
    answer.EndRecord();
  }
  return Answer().Text(answer.GetText().Str());
}

// Gathers the rows of the owner, or of its whole subtree, and answers each with its own columns
// and those of the row on the other side of the cover.
Reply EntityRequests::CoverageList(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    if (asked.Exists(u"NEW")) return FetchEntities(u"REQ_COVER", asked);
    const std::u16string idField = asked.Get(u"ID_FIELD").Str();
    // ID_FIELD names the entry that holds the owner's id, so it is checked before it is used as a
    // name to look up.
    if (idField != u"RC_ENTITY_ID" && idField != u"RC_REQ_ID") throw BadRequest("no ID_FIELD");
    const long long owner = IdOf(asked.Get(idField));
    const bool byRequirement = idField == u"RC_REQ_ID";
    const std::u16string type = asked.Get(u"RC_ENTITY_TYPE").Str();
    // A full coverage takes the requirements of the subtree the path names.
    std::set<long long> requirements{owner};
    // Only a requirement's list can be widened to a subtree. Without RECURSIVE the set holds just
    // the owner, and the loop below works the same way for both cases.
    if (byRequirement && asked.Exists(u"RECURSIVE") && store_.HasColumn(u"REQ", u"RQ_REQ_PATH")) {
      const std::u16string path = asked.Get(u"RECURSIVE").Str();
      for (const ListRow& row : AllRows(store_, u"REQ", u"RQ_REQ_PATH")) {
        if (!path.empty() && ValueOf(row, u"RQ_REQ_PATH").rfind(path, 0) == 0) requirements.insert(row.id);
      }
    }
    const std::u16string fields = asked.Get(u"FIELDS").Str();
    CFrec answer;
    for (const CoverRow& row : CoverRows(store_)) {
      // A requirement's list takes covers of either type. From the other side the type must match
      // too, or the covers of an instance with the same id as the test would be listed.
      const bool mine = byRequirement ? requirements.count(row.req) > 0 : row.entity == owner && row.type == type;
      if (!mine) continue;
      const std::u16string own = RowsAnswer(store_, u"REQ_COVER", {row.id}, fields);
      // RowsAnswer nests the columns as text inside a record. The outer record is read first and
      // then the inner one, so that columns can be added before FIELDS is written again.
      CFrec ownRecord{CBstr(own)};
      ownRecord.ReadRecord();
      CFrec values{CBstr(ownRecord.Get(u"FIELDS"))};
      values.ReadRecord();
      // The other side is the test or instance when listing for a requirement, and the requirement
      // when listing for a test or instance.
      AddOtherSide(store_, byRequirement ? row.type : u"REQ", byRequirement ? row.entity : row.req, fields, values);
      answer.Add(u"ID", Decimal(row.id));
      answer.Add(u"FIELDS", values.WriteText());
      answer.EndRecord();
    }
    return Answer().Text(answer.GetText().Str());
  });
}

// First turns the different forms of request into pairs of requirement and covering entity, then
// inserts the pairs not yet covered, brings the counters up to date and answers with the first new
// id and the new counts.
Reply EntityRequests::CoverageCover(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    if (!coverPermitted_) return Answer::Error(kNoPermissionError, u"You are not permitted to add coverage.");
    const CFrec asked = RequestRecord(request);
    // The pairs to cover: {requirement, covering entity}, and its table.
    std::vector<std::pair<long long, long long>> pairs;
    std::u16string type;
    std::u16string mode;
    bool requirementSide = false;
    long long owner = 0;
    // Without MAIN_TABLE the request describes one row, which gives one pair. With it, MAIN_ID is
    // one side of every pair, and the other side may be many rows.
    if (!asked.Exists(u"MAIN_TABLE")) {
      // A new row's post: its columns beside NEW_VALUES.
      type = asked.Get(u"RC_ENTITY_TYPE").Str();
      mode = asked.Get(u"RC_COVERAGE_MODE").Str();
      Values values = ValuesOf(store_, u"REQ_COVER", asked.Get(u"NEW_VALUES"));
      // A mode or type inside NEW_VALUES wins over the entry of the same name beside it.
      for (const auto& [column, value] : values) {
        if (column == u"RC_COVERAGE_MODE") mode = value;
        if (column == u"RC_ENTITY_TYPE") type = value;
      }
      // Looks in NEW_VALUES first and falls back to the entry beside it, so each id may come
      // either way.
      auto valueOf = [&](const char16_t* column) {
        for (const auto& [name, value] : values) {
          if (name == column) return CBstr(value);
        }
        return asked.Get(column);
      };
      pairs.emplace_back(IdOf(valueOf(u"RC_REQ_ID")), IdOf(valueOf(u"RC_ENTITY_ID")));
    } else {
      // Says which side MAIN_ID is on: for REQ the owner is the requirement, and for any other
      // table it is the covering entity. The order within each pair below depends on it.
      requirementSide = asked.Get(u"MAIN_TABLE").Str() == u"REQ";
      type = asked.Get(u"RC_ENTITY_TYPE").Str();
      mode = asked.Get(u"RC_COVERAGE_MODE").Str();
      owner = IdOf(asked.Get(u"MAIN_ID"));
      const long long secondary = OwnerIdOf(asked.Get(u"SECONDARY_ID"));
      // A negative secondary id means that no single test was named.
      if (requirementSide && secondary < 0) {
        // Chosen configurations or criteria: the tests they belong to.
        const struct {
          const char16_t* entry;
          const char16_t* table;
          const char16_t* testColumn;
        } chosen[] = {{u"TEST_CONFIGURATION_ID", u"TEST_CONFIGS", u"TSC_TEST_ID"},
                      {u"TEST_CRITERION_ID", u"TEST_CRITERIA", u"TCR_TEST_ID"}};
        for (const auto& kind : chosen) {
          if (!store_.HasColumn(kind.table, kind.testColumn)) continue;
          for (const std::u16string& id : Split(asked.Get(kind.entry).Str())) {
            // An id of -1 in the list names no configuration or criterion and is passed over.
            if (id == u"-1") continue;
            const std::u16string test = ColumnOf(store_, kind.table, IdOf(CBstr(id)), kind.testColumn);
            if (!test.empty()) pairs.emplace_back(owner, IdOf(CBstr(test)));
          }
        }
      } else if (requirementSide && asked.Exists(u"RECURSIVE")) {
        // A folder's tests or a test set's instances.
        const bool tests = type == u"TEST";
        // Only the presence of RECURSIVE matters on this side; its value is not read. The rows
        // taken are those whose folder or test set is the secondary id itself, not those in
        // folders below it.
        const std::u16string column = tests ? u"TS_SUBJECT" : u"TC_CYCLE_ID";
        for (const ListRow& row : AllRows(store_, type, column)) {
          if (ValueOf(row, column) == Decimal(secondary)) pairs.emplace_back(owner, row.id);
        }
      } else if (requirementSide) {
        pairs.emplace_back(owner, secondary);
      } else if (asked.Exists(u"RECURSIVE")) {
        // On the covering side the value of RECURSIVE is a requirement path. Each requirement in
        // that subtree, its head included, is paired with the owner, and an empty path gives no
        // pairs.
        const std::u16string path = asked.Get(u"RECURSIVE").Str();
        for (const ListRow& row : AllRows(store_, u"REQ", u"RQ_REQ_PATH")) {
          if (!path.empty() && ValueOf(row, u"RQ_REQ_PATH").rfind(path, 0) == 0) pairs.emplace_back(row.id, owner);
        }
      } else {
        pairs.emplace_back(secondary, owner);
      }
    }
    // All forms of the request come together here, so this one check covers each of them before
    // any row is stored.
    if (type != u"TEST" && type != u"TESTCYCL") throw BadRequest("no covering table");
    const std::vector<CoverRow> before = CoverRows(store_);
    // Stays 0, and is answered as the ID, when there were no pairs or all of them were covered
    // already.
    long long first = 0;
    for (const auto& [req, entity] : pairs) {
      if (!store_.HasRow(u"REQ", req) || !store_.HasRow(type, entity)) throw NotFound("no such requirement or test");
      // A pair that is already covered is left alone, so asking for it again with another mode
      // does not change the stored mode.
      const bool held = std::any_of(before.begin(), before.end(), [&](const CoverRow& row) {
        return row.req == req && row.entity == entity && row.type == type;
      });
      if (held) continue;
      const bool test = type == u"TEST";
      // An instance has its status in its own row, but its name is that of the test it runs, so
      // the test is found first through TC_TEST_ID.
      const long long testId = test ? entity : IdOf(CBstr(ColumnOf(store_, u"TESTCYCL", entity, u"TC_TEST_ID")));
      const long long id = store_.NextId(u"REQ_COVER");
      store_.Insert(u"REQ_COVER", id,
                    {{u"RC_REQ_ID", Decimal(req)},
                     {u"RC_ENTITY_ID", Decimal(entity)},
                     {u"RC_ENTITY_TYPE", type},
                     {u"RC_COVERAGE_MODE", mode},
                     {u"RC_ENTITY_STATUS", test ? ColumnOf(store_, u"TEST", entity, u"TS_EXEC_STATUS")
                                                : ColumnOf(store_, u"TESTCYCL", entity, u"TC_STATUS")},
                     {u"RC_ENTITY_NAME", ColumnOf(store_, u"TEST", testId, u"TS_NAME")}});
      if (first == 0) first = id;
    }
    // The stored counters are updated before the rows are read again, so the counts answered below
    // agree with those in the store.
    StoreCounts(store_);
    const std::vector<CoverRow> after = CoverRows(store_);
    CFrec counters;
    std::set<long long> requirements;
    std::set<long long> entities;
    // The sets answer each side once, however many pairs it is in. Pairs that were covered before
    // are included, so their counts are reported too.
    for (const auto& [req, entity] : pairs) {
      requirements.insert(req);
      entities.insert(entity);
    }
    for (const long long req : requirements) {
      counters.Add(u"REQID", Decimal(req));
      counters.Add(u"COVER_COUNT", Decimal(CountOf(after, true, type, req)));
      counters.EndRecord();
    }
    // A request from the covering side gets one count for its owner, with no id beside it.
    // Otherwise each test is answered with its id; instances covered from the requirement's side
    // get no count of their own.
    if (!requirementSide && asked.Exists(u"MAIN_TABLE")) {
      counters.Add(type == u"TEST" ? u"TEST_COVER_COUNT" : u"TEST_INSTANCE_COVER_COUNT",
                   Decimal(CountOf(after, false, type, owner)));
      counters.EndRecord();
    } else if (type == u"TEST") {
      for (const long long entity : entities) {
        counters.Add(u"TESTID", Decimal(entity));
        counters.Add(u"TEST_COVER_COUNT", Decimal(CountOf(after, false, type, entity)));
        counters.EndRecord();
      }
    }
    CFrec reply;
    reply.Add(u"ID", Decimal(first));
    reply.Add(u"MORE_INFO", counters.GetText());
    return Answer().Text(reply.WriteText().Str());
  });
}

// Changes the mode of one stored row. The row must exist, and the counters need no update because
// the number of covers stays the same.
Reply EntityRequests::CoverageModePost(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long id = IdOf(asked.Get(u"ID"));
    if (!store_.HasRow(u"REQ_COVER", id)) throw NotFound("no such coverage");
    for (const auto& [column, value] : ValuesOf(store_, u"REQ_COVER", asked.Get(u"NEW_VALUES"))) {
      // Only the mode of a stored row changes.
      if (column != u"RC_COVERAGE_MODE") throw BadRequest("read-only column");
      store_.Update(u"REQ_COVER", id, column, value);
    }
    CFrec reply;
    reply.Add(u"ID", Decimal(id));
    return Answer().Text(reply.WriteText().Str());
  });
}

// Brings both forms of the request down to a list of row ids, notes whom the rows belong to,
// removes them, and answers with the counts that are left.
Reply EntityRequests::CoverageRemove(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    if (!coverRemovalPermitted_) {
      return Answer::Error(kNoPermissionError, u"You are not permitted to remove coverage.");
    }
    const CFrec asked = RequestRecord(request);
    // By the covered pairs: a test's requirements (REQ "N": ID the
    // requirements, TESTID the test) or a requirement's tests (REQ "Y": ID
    // the requirement, TESTID the tests, RECURSIVE the path of the sub-tree
    // it heads); else by the rows' IDS.
    const bool byPairs = asked.Exists(u"REQ");
    std::vector<std::u16string> ids;
    if (byPairs) {
      std::vector<std::u16string> reqs = Split(asked.Get(u"ID").Str());
      // The subtree is added to the requirements named in ID, and only when REQ is "Y". In the "N"
      // form RECURSIVE is ignored.
      if (asked.Get(u"REQ") == u"Y" && asked.Exists(u"RECURSIVE")) {
        for (const long long below : RequirementsBelow(asked.Get(u"RECURSIVE").Str())) {
          reqs.push_back(Decimal(below));
        }
      }
      const std::vector<std::u16string> covering = Split(asked.Get(u"TESTID").Str());
      if (reqs.empty() || covering.empty()) throw BadRequest("no pairs");
      for (const CoverRow& row : CoverRows(store_)) {
        // The pairs' form names tests only, so covers by instances stay even where the instance
        // has the same id as a named test.
        if (row.type != u"TEST") continue;
        // The row's id is written as plain decimal text and compared with the pieces of the
        // request, so "07" in the request would not match requirement 7.
        if (std::find(reqs.begin(), reqs.end(), Decimal(row.req)) == reqs.end()) continue;
        if (std::find(covering.begin(), covering.end(), Decimal(row.entity)) == covering.end()) continue;
        ids.push_back(Decimal(row.id));
      }
    } else {
      // The rows' form removes covers by tests and by instances alike.
      ids = Split(asked.Get(u"IDS").Str());
      if (ids.empty()) throw BadRequest("no ids");
    }
    // The sides are noted before the removal, since afterwards no row would tell which
    // requirements and tests it touched.
    std::set<long long> requirements;
    std::set<long long> tests;
    for (const CoverRow& row : CoverRows(store_)) {
      if (std::find(ids.begin(), ids.end(), Decimal(row.id)) == ids.end()) continue;
      requirements.insert(row.req);
      if (row.type == u"TEST") tests.insert(row.entity);
    }
    if (byPairs) {
      // Named tests are answered even if no row of theirs was removed; their count is then simply
      // the current one.
      for (const std::u16string& test : Split(asked.Get(u"TESTID").Str())) tests.insert(IdOf(CBstr(test)));
    }
    // Every id is checked before the first removal, so an unknown one leaves all the rows in
    // place.
    for (const std::u16string& id : ids) {
      if (!store_.HasRow(u"REQ_COVER", IdOf(CBstr(id)))) throw NotFound("no such coverage");
    }
    for (const std::u16string& id : ids) store_.Delete(u"REQ_COVER", IdOf(CBstr(id)));
    // The counters have to follow the removal before the answer is built, as in CoverageCover.
    StoreCounts(store_);
    const std::vector<CoverRow> after = CoverRows(store_);
    CFrec answer;
    // The count of the first requirement the removal touched (not for the
    // pairs' form), then each requirement's and test's.
    if (!byPairs) {
      // The set is ordered, so the first requirement is the one with the lowest id: if the removed
      // rows belonged to 12 and 7, the count of 7 leads the answer.
      answer.Add(u"COVER_COUNT", Decimal(requirements.empty() ? 0 : CountOf(after, true, u"", *requirements.begin())));
      answer.EndRecord();
    }
    for (const long long req : requirements) {
      answer.Add(u"REQID", Decimal(req));
      answer.Add(u"COVER_COUNT", Decimal(CountOf(after, true, u"", req)));
      // A requirement no test covers any longer is "Not Covered".
      if (byPairs && store_.HasColumn(u"REQ", u"RQ_REQ_STATUS") && store_.HasRow(u"REQ", req)) {
        // The status is written before it is read back just below, so the client gets the new one.
        // A requirement that still has a cover, by a test or an instance, keeps its status.
        if (CountOf(after, true, u"", req) == 0) store_.Update(u"REQ", req, u"RQ_REQ_STATUS", u"Not Covered");
        for (const ListRow& row : AllRows(store_, u"REQ", u"RQ_REQ_STATUS")) {
          if (row.id == req) answer.Add(u"RQ_REQ_STATUS", ValueOf(row, u"RQ_REQ_STATUS"));
        }
      }
      answer.EndRecord();
    }
    // Only tests are listed here. The rows' form may also remove covers by instances, whose stored
    // counters are updated but not answered.
    for (const long long test : tests) {
      answer.Add(u"TESTID", Decimal(test));
      answer.Add(u"TEST_COVER_COUNT", Decimal(CountOf(after, false, u"TEST", test)));
      answer.EndRecord();
    }
    return Answer().Text(answer.GetText().Str());
  });
}

Reply EntityRequests::CoverageSummary(const GatewayRequest& request, bool byCoverageFilter) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    // By a coverage filter: the requirement's coverage; else all of it.
    const bool one = byCoverageFilter && asked.Exists(u"RC_REQ_ID");
    const long long requirement = one ? IdOf(asked.Get(u"RC_REQ_ID")) : 0;
    std::map<std::u16string, long long> statuses;
    for (const CoverRow& row : CoverRows(store_)) {
      // Each row adds one to its status, so a test covering two requirements counts twice in the
      // summary of all coverage.
      if (!one || row.req == requirement) ++statuses[row.status];
    }
    CFrec answer;
    for (const auto& [status, count] : statuses) {
      answer.Add(u"STATUS", status);
      answer.Add(u"COUNT", Decimal(count));
      answer.EndRecord();
    }
    return Answer().Text(answer.GetText().Str());
  });
}

// Each of the three flags adds requirements to one set: the requirement itself, those below it,
// and those it links to. The answer is the tests that cover at least one of them.
Reply EntityRequests::RepresentativeCoverage(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long id = IdOf(asked.Get(u"ID"));
    if (!store_.HasRow(u"REQ", id)) throw NotFound("no such requirement");
    const auto yes = [&](const char16_t* flag) { return asked.Get(flag).Str() == u"Y"; };
    std::set<long long> requirements;
    // Without this flag the requirement's own covers are left out, and the answer rests on what
    // the other two flags add.
    if (yes(u"DIRECT_LINKAGE")) requirements.insert(id);
    if (yes(u"RECURSIVE") && store_.HasColumn(u"REQ", u"RQ_FATHER_ID")) {
      // The requirements below it, father by father.
      const std::vector<ListRow> rows = AllRows(store_, u"REQ", u"RQ_FATHER_ID");
      // The fathers still to be looked at. With 2 under 1 and 3 under 2, asking for 1 finds 2,
      // then looks at 2 and finds 3.
      std::vector<long long> fathers{id};
      while (!fathers.empty()) {
        const long long father = fathers.back();
        fathers.pop_back();
        for (const ListRow& row : rows) {
          // A requirement is followed only the first time it is added, so the walk ends even if
          // the stored fathers form a circle.
          if (OwnerIdOf(CBstr(ValueOf(row, u"RQ_FATHER_ID"))) == father && requirements.insert(row.id).second) {
            fathers.push_back(row.id);
          }
        }
      }
    }
    // The links are followed one step, from this requirement only. The links of a linked
    // requirement, or the ones below it, are not followed.
    if (yes(u"OTHERS") && store_.HasColumn(u"BPM_LINKS", u"BPML_TO_REQ_ID")) {
      for (const ListRow& link : AllRows(store_, u"BPM_LINKS", u"BPML_FROM_REQ_ID,BPML_TO_REQ_ID")) {
        if (IdOf(CBstr(ValueOf(link, u"BPML_FROM_REQ_ID"))) == id) {
          requirements.insert(IdOf(CBstr(ValueOf(link, u"BPML_TO_REQ_ID"))));
        }
      }
    }
    // The set names a test once even if it covers several of the requirements, and puts the ids in
    // rising order.
    std::set<long long> tests;
    for (const CoverRow& row : CoverRows(store_)) {
      // Covers by instances are passed over, because the answer is made of TEST rows and an
      // instance's id would name the wrong one.
      if (row.type == u"TEST" && requirements.count(row.req) > 0) tests.insert(row.entity);
    }
    return Answer().Text(
        RowsAnswer(store_, u"TEST", std::vector<long long>(tests.begin(), tests.end()), asked.Get(u"FIELDS").Str()));
  });
}

}  // namespace qv::gateway
