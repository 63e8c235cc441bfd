// The server's side of GetAncestors, from the project store: the chain of
// parents of one row of a tree table, the root first, each with the fields
// the request asks for.
#include <set>
#include <string>
#include <utility>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::gateway {

// Answers a request for the ancestors of one row by walking parent links in the project store. The
// handler keeps its own copy of the table list, which gives the parent column for each table it
// accepts. Ancestors turns exceptions into an error reply, and AncestorsOf does the work: it
// checks the request, collects parent ids upwards, then reads those rows in reverse so that the
// root comes first.
void EntityRequests::ServeAncestors(Gateway& gateway, std::vector<AncestorTable> tables) {
  gateway.Handle(u"GetAncestors", [this, tables = std::move(tables)](const GatewayRequest& r) {
    return Ancestors(tables, r);
  });
}

Reply EntityRequests::Ancestors(const std::vector<AncestorTable>& tables, const GatewayRequest& request) {
  try {
    return AncestorsOf(tables, request);
  } catch (const std::exception&) {
    return Answer::Error(kBadRequestError, u"The request cannot be served.");
  }
}

Reply EntityRequests::AncestorsOf(const std::vector<AncestorTable>& tables, const GatewayRequest& request) {
  // Held until the reply is built, so the walk and the later reading of the rows happen under one
  // lock.
  const std::lock_guard guard(lock_);
  std::u16string parentColumn;
  std::u16string table;
  std::u16string fields;
  long long id = 0;
  {
    if (!request.call) return Answer::Error(kBadRequestError, u"The request cannot be served.");
    CFrec asked{CBstr(request.call->TextInput(0))};
    if (asked.ReadRecord() != 1) return Answer::Error(kBadRequestError, u"The request cannot be served.");
    table = asked.Get(u"TABLE_NAME").Str();
    for (const std::u16string& field : Split(asked.Get(u"FIELDS").Str())) {
      // Only names the store knows as columns of the table are kept; the others are dropped
      // without an error.
      if (store_.HasColumn(asked.Get(u"TABLE_NAME").Str(), field)) fields += (fields.empty() ? u"" : u",") + field;
    }
    id = IdOf(asked.Get(u"ID"));
  }
  for (const AncestorTable& known : tables) {
    if (known.table == table) parentColumn = known.parentColumn;
  }
  // A table missing from the list has no parent column and is refused before the store is walked.
  if (parentColumn.empty()) return Answer::Error(kBadRequestError, u"The request cannot be served.");

  // Walks up until a root; a row seen twice ends the walk, so a cycle in
  // the store cannot keep the handler going.
  std::vector<long long> chain;
  // Starts with the asked row, so a link back to it also ends the walk.
  std::set<long long> seen{id};
  long long current = id;
  while (store_.HasRow(table, current)) {
    ListRequest up;
    up.table = table;
    up.ids = Decimal(current);
    up.fields = parentColumn;
    const ListAnswer found = store_.List(up);
    if (found.rows.empty() || found.rows[0].fields.empty()) break;
    const std::u16string& parentText = found.rows[0].fields[0].second;
    const long long parent = parentText.empty() ? 0 : IdOf(CBstr(parentText));
    // An empty, zero or negative parent marks the root. With 5 under 3, 3 under 1 and 1 under 0,
    // asking for 5 leaves chain as 3, 1.
    if (parent <= 0 || !seen.insert(parent).second) break;
    chain.push_back(parent);
    current = parent;
  }

  CFrec answer;
  // Reversed, that chain is answered as 1, then 3; the asked row itself is not part of it.
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    ListRequest row;
    row.table = table;
    row.ids = Decimal(*at);
    row.fields = fields;
    for (const ListRow& listed : store_.List(row).rows) {
      answer.Add(u"ID", Decimal(listed.id));
      if (!listed.fields.empty()) {
        CFrec values;
        for (const auto& [name, value] : listed.fields) values.Add(name, value);
        answer.Add(u"FIELDS", values.WriteText());
      }
      answer.EndRecord();
    }
  }
  return Answer().Text(answer.GetText().Str());
}

}  // namespace qv::gateway
