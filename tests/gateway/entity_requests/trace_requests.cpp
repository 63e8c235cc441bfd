// The server's side of the traces between requirements, from the project
// store's REQ_TRACE table.
#include <map>
#include <string>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

// Lists, creates and deletes rows of REQ_TRACE, each a directed link from the requirement in
// RT_FROM_REQ_ID to the one in RT_TO_REQ_ID. Creating and deleting also report how the
// requirements' trace counts changed, for which RequirementTraceCounts counts the whole table. The
// handlers work inside Serve with lock_, so the counts and the change between them belong
// together.
constexpr const char16_t* kTraceColumns = u"RT_FROM_REQ_ID,RT_TO_REQ_ID";

// The traces each requirement takes part in, by side: those it is traced
// to from (HAS_TRACED_TO) and those traced to it (HAS_TRACED_FROM).
RequirementCounts RequirementTraceCounts(ProjectStore& store) {
  RequirementCounts counts;
  for (const ListRow& row : AllRows(store, u"REQ_TRACE", kTraceColumns)) {
    // A row from 3 to 5 adds one to HAS_TRACED_TO of 3 and one to HAS_TRACED_FROM of 5. A
    // requirement without traces gets no entry at all, rather than a zero.
    ++counts[{IdOf(CBstr(ValueOf(row, u"RT_FROM_REQ_ID"))), u"HAS_TRACED_TO"}];
    ++counts[{IdOf(CBstr(ValueOf(row, u"RT_TO_REQ_ID"))), u"HAS_TRACED_FROM"}];
  }
  return counts;
}

}  // namespace

void EntityRequests::ServeTraces(Gateway& gateway) {
  gateway.Handle(u"GetTraceValue", [this](const GatewayRequest& r) { return TraceList(r); });
  gateway.Handle(u"PostTrace", [this](const GatewayRequest& r) { return TracePost(r); });
  gateway.Handle(u"DeleteTrace", [this](const GatewayRequest& r) { return TraceDelete(r); });
}

Reply EntityRequests::TraceList(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    if (asked.Exists(u"NEW")) return FetchEntities(u"REQ_TRACE", asked);
    const long long requirement = IdOf(asked.Get(u"REQ_ID"));
    const std::u16string direction = asked.Get(u"TRACE_DIRECTION").Str();
    if (direction != u"TRACED_TO" && direction != u"TRACED_FROM") throw BadRequest("no direction");
    // The column is the side on which the asked requirement itself stands. For a row from 3 to 5,
    // requirement 3 finds it with TRACED_TO and requirement 5 finds it with TRACED_FROM.
    const std::u16string ownerColumn = direction == u"TRACED_TO" ? u"RT_FROM_REQ_ID" : u"RT_TO_REQ_ID";
    std::vector<long long> ids;
    for (const ListRow& row : AllRows(store_, u"REQ_TRACE", kTraceColumns)) {
      if (IdOf(CBstr(ValueOf(row, ownerColumn))) == requirement) ids.push_back(row.id);
    }
    return Answer().Text(RowsAnswer(store_, u"REQ_TRACE", ids, asked.Get(u"FIELDS").Str()));
  });
}

Reply EntityRequests::TracePost(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const Values values = ValuesOf(store_, u"REQ_TRACE", asked.Get(u"NEW_VALUES"));
    // Each value is taken as a requirement id, whatever its column, so both ends must exist in REQ
    // before the trace is stored.
    for (const auto& [column, value] : values) {
      if (!store_.HasRow(u"REQ", IdOf(CBstr(value)))) throw NotFound("no such requirement");
    }
    if (values.size() != 2) throw BadRequest("a trace names both requirements");
    // This must be counted before Insert, since ChangedCounts compares it with a count taken
    // afterwards. For a first trace from 3 to 5, neither entry is here yet and both are 1 later.
    const RequirementCounts before = RequirementTraceCounts(store_);
    const long long id = store_.NextId(u"REQ_TRACE");
    store_.Insert(u"REQ_TRACE", id, values);
    // The new row, and in MORE_INFO the two requirements' new counts.
    CFrec answer{CBstr(RowsAnswer(store_, u"REQ_TRACE", {id}, kTraceColumns))};
    // Reading the record makes the new row the current one, so MORE_INFO joins its fields instead
    // of standing apart from them.
    answer.ReadRecord();
    answer.Add(u"MORE_INFO", ChangedCounts(before, RequirementTraceCounts(store_), u"TRACES_COUNT"));
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::TraceDelete(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    // The counting function is handed over because the counts are needed on both sides of the
    // deletion, which happens inside DeleteCountedRows.
    return Answer().Text(DeleteCountedRows(store_, RequestRecord(request), u"REQ_TRACE", "no such trace",
                                           RequirementTraceCounts, u"TRACES_COUNT"));
  });
}

}  // namespace qv::gateway
