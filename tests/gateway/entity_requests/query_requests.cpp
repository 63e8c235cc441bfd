// The server's side of a client's own SQL (RunQuery), run on the project
// store, so that a statement built with a fault in its quoting selects
// other rows, as it would on a server.
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/query/query_answers.h"

namespace qv::gateway {

void EntityRequests::ServeQueries(Gateway& gateway) {
  gateway.Handle(u"RunQuery", [this](const GatewayRequest& r) { return Query(r); });
}

Reply EntityRequests::Query(const GatewayRequest& request) {
  if (!request.call) return Answer::Error(kBadRequestError, u"The request cannot be served.");
  const std::u16string statement = request.call->TextInput(0);
  const long long maxRecords = request.call->IntInput(1);
  ProjectStore::StatementAnswer answer;
  try {
    const std::lock_guard guard(lock_);
    answer = store_.RunStatement(statement);
  } catch (const std::exception& refused) {
    const std::string reason = refused.what();
    return Answer::Error(kBadRequestError, u"The statement cannot be run: " + std::u16string(reason.begin(), reason.end()));
  }
  QueryTable table;
  for (const auto& [name, type] : answer.columns) {
    table.columns.push_back({name, type == ColumnType::kNumber ? 3L : 8L, type == ColumnType::kNumber ? 4L : 255L});
  }
  table.rows = std::move(answer.rows);
  if (maxRecords > 0 && static_cast<long long>(table.rows.size()) > maxRecords)
    table.rows.resize(static_cast<std::size_t>(maxRecords));
  return RunQueryAnswer(table, static_cast<long>(answer.changed));
}

}  // namespace qv::gateway
