// The server's side of the requirements' traceability matrix, from the
// project store's REQ and REQ_TRACE rows: the relations "REQ_TRACED_TO"
// (the requirements a requirement traces to) and "REQ_TRACED_FROM" (those
// tracing to it), each narrowed by its FILTER's IDS (EXISTS_IN_IDS "N":
// those the filter does not select).
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

// Works out which requirements are linked to which, for a whole matrix, for one requirement or for
// a given list of them. RelationsOf and IdsOf turn the request's nested records into Relation
// values, and Linked then finds the requirements at the other end of the REQ_TRACE rows and
// applies the relation's filter. The three matrix handlers differ mainly in which requirements
// they start from and whether they answer with counts or ids. They read the store inside Serve
// with lock_ and change nothing in it.
constexpr const char16_t* kTraceColumns = u"RT_FROM_REQ_ID,RT_TO_REQ_ID";

// One column of the matrix: the direction to follow and how to narrow what is found. Linked treats
// any name other than REQ_TRACED_TO as the opposite direction, so callers must check the name
// first.
struct Relation {
  std::u16string name;
  std::u16string filter;  // the IDS of its FILTER
  // True keeps the linked ids that the filter selects, false keeps the others. It has no effect
  // when the filter is empty.
  bool existsInIds = true;
};

// The ids of the REQ rows a filter text selects, in key order.
std::vector<long long> Selected(ProjectStore& store, const std::u16string& filter) {
  ListRequest list;
  list.table = u"REQ";
  list.ids = filter;
  std::vector<long long> ids;
  for (const ListRow& row : store.List(list).rows) ids.push_back(row.id);
  return ids;
}

std::u16string IdsOf(const CBstr& filterRecord) {
  CFrec record(filterRecord);
  // Only the first record of the filter is read, and of that only IDS.
  record.ReadRecord();
  return record.Get(u"IDS").Str();
}

std::vector<Relation> RelationsOf(const CFrec& asked) {
  std::vector<Relation> relations;
  CFrec records(asked.Get(u"RELATIONS"));
  while (records.ReadRecord() == 1) {
    // Just "N" turns the selection round; any other text leaves it as it is.
    Relation relation{records.Get(u"RELATION_NAME").Str(), IdsOf(records.Get(u"FILTER")),
                      records.Get(u"EXISTS_IN_IDS").Str() != u"N"};
    if (relation.name != u"REQ_TRACED_TO" && relation.name != u"REQ_TRACED_FROM") {
      throw BadRequest("relation not served");
    }
    // The order of the request is kept, and MatrixCalculate relies on it to match its statistics
    // to the relations by position.
    relations.push_back(std::move(relation));
  }
  return relations;
}

// What the relation links to the requirement, in key order.
std::vector<long long> Linked(ProjectStore& store, long long requirement, const Relation& relation) {
  const bool to = relation.name == u"REQ_TRACED_TO";
  // The set puts the ids in ascending order and drops repeats, so two rows from 3 to 5 count as
  // one linked requirement.
  std::set<long long> linked;
  for (const ListRow& row : AllRows(store, u"REQ_TRACE", kTraceColumns)) {
    const long long from = IdOf(CBstr(ValueOf(row, u"RT_FROM_REQ_ID")));
    const long long other = IdOf(CBstr(ValueOf(row, u"RT_TO_REQ_ID")));
    if (to && from == requirement) linked.insert(other);
    if (!to && other == requirement) linked.insert(from);
  }
  if (!relation.filter.empty()) {
    const std::vector<long long> chosen = Selected(store, relation.filter);
    std::erase_if(linked, [&](long long id) {
      // With linked 5, 7 and 9 and a filter choosing 7, existsInIds true erases 5 and 9, and false
      // erases 7.
      const bool in = std::find(chosen.begin(), chosen.end(), id) != chosen.end();
      return in != relation.existsInIds;
    });
  }
  return {linked.begin(), linked.end()};
}

// Gives each id a record of its own with the single field ID, the same form in which
// MatrixAllLinked reads its CORE_REQUIREMENTS_IDS.
std::u16string IdRecords(const std::vector<long long>& ids) {
  CFrec records;
  for (const long long id : ids) {
    records.Add(u"ID", Decimal(id));
    records.EndRecord();
  }
  return records.GetText().Str();
}

}  // namespace

void EntityRequests::ServeTraceabilityMatrix(Gateway& gateway) {
  // The trace table is registered twice with its two ends swapped, so that a relation can be
  // followed from either side of a trace.
  store_.AddCrossRelation({u"REQ", u"REQ-FROM-TO-REQ", u"REQ_TRACE", u"RT_FROM_REQ_ID", u"RT_TO_REQ_ID", u"REQ"});
  store_.AddCrossRelation({u"REQ", u"REQ-TO-FROM-REQ", u"REQ_TRACE", u"RT_TO_REQ_ID", u"RT_FROM_REQ_ID", u"REQ"});
  gateway.Handle(u"CalculateTraceabilityMatrix", [this](const GatewayRequest& r) { return MatrixCalculate(r); });
  gateway.Handle(u"GetRequirementLinkedEntities", [this](const GatewayRequest& r) { return MatrixLinked(r); });
  gateway.Handle(u"GetAllRequirementsLinkedEntities", [this](const GatewayRequest& r) { return MatrixAllLinked(r); });
  gateway.Handle(u"DownloadTraceabilityMatrixExportTemplate", [](const GatewayRequest&) {
    // The template travels as the file part of the exchange, beside an empty answer text. It is a
    // constant, so this handler needs neither the store nor the lock.
    Exchange exchange = Answer().Text(u"").ToExchange();
    exchange.file = FilePart::Bytes(std::string(kTraceabilityTemplate));
    return Reply(exchange);
  });
}

Reply EntityRequests::MatrixCalculate(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::vector<Relation> relations = RelationsOf(asked);
    // Counts, for each relation, the requirements with at least one link, not the links
    // themselves. Three requirements with 2, 0 and 1 links give 2.
    std::vector<long long> statistics(relations.size(), 0);
    CFrec rows;
    for (const long long id : Selected(store_, IdsOf(asked.Get(u"CORE_REQUIREMENTS_FILTER")))) {
      CFrec values;
      for (std::size_t at = 0; at < relations.size(); ++at) {
        // Linked scans REQ_TRACE anew on each call, so the work grows with the number of
        // requirements times the number of relations.
        const long long count = static_cast<long long>(Linked(store_, id, relations[at]).size());
        if (count > 0) ++statistics[at];
        // A relation without links still gets its record with the value 0, so each row holds the
        // same relations in the same order.
        values.Add(u"RELATION_NAME", relations[at].name);
        values.Add(u"FIELD_VALUE", Decimal(count));
        values.EndRecord();
      }
      rows.Add(u"ID", Decimal(id));
      rows.Add(u"RELATIONS", values.GetText());
      rows.EndRecord();
    }
    CFrec stats;
    for (std::size_t at = 0; at < relations.size(); ++at) {
      stats.Add(u"RELATION_NAME", relations[at].name);
      stats.Add(u"STATISTIC_VALUE", Decimal(statistics[at]));
      stats.EndRecord();
    }
    CFrec answer;
    answer.Add(u"MATRIX_RESULTS", rows.GetText());
    answer.Add(u"STATISTICS", stats.GetText());
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::MatrixLinked(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long id = IdOf(asked.Get(u"SOURCE_ID"));
    if (!store_.HasRow(u"REQ", id)) throw NotFound("no such requirement");
    // EXISTS_IN_IDS is not read for a single requirement, so existsInIds keeps its default and the
    // filter always selects what stays.
    Relation relation{asked.Get(u"RELATION_NAME").Str(), IdsOf(asked.Get(u"FILTER"))};
    if (relation.name != u"REQ_TRACED_TO" && relation.name != u"REQ_TRACED_FROM") {
      throw BadRequest("relation not served");
    }
    CFrec answer;
    answer.Add(u"TABLE_NAME", u"REQ");
    answer.Add(u"TARGET_IDS", IdRecords(Linked(store_, id, relation)));
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::MatrixAllLinked(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::vector<Relation> relations = RelationsOf(asked);
    CFrec core(asked.Get(u"CORE_REQUIREMENTS_IDS"));
    CFrec rows;
    while (core.ReadRecord() == 1) {
      const long long id = IdOf(core.Get(u"ID"));
      // One unknown id ends the whole request; rows gathered for the ids before it are not sent.
      if (!store_.HasRow(u"REQ", id)) throw NotFound("no such requirement");
      CFrec results;
      for (const Relation& relation : relations) {
        results.Add(u"RELATION_NAME", relation.name);
        results.Add(u"TABLE_NAME", u"REQ");
        results.Add(u"LINKED_ENTITIES_IDS", IdRecords(Linked(store_, id, relation)));
        results.EndRecord();
      }
      rows.Add(u"SOURCE_ID", Decimal(id));
      rows.Add(u"RELATIONS", results.GetText());
      rows.EndRecord();
    }
    // The answer is the list of records itself, one per source requirement, with no enclosing
    // record as in the other two matrix answers.
    return Answer().Text(rows.GetText().Str());
  });
}

}  // namespace qv::gateway
