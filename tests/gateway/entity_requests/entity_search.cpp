// The server's side of a factory's text search, from the project store.
#include <string>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::gateway {

void EntityRequests::ServeTextSearch(Gateway& gateway) {
  gateway.Handle(u"TextSearch", [this](const GatewayRequest& r) { return Search(r); });
}

Reply EntityRequests::Search(const GatewayRequest& request) {
  try {
    const std::lock_guard guard(lock_);
    if (!request.call) throw BadRequest("no call");
    CFrec asked{CBstr(request.call->TextInput(0))};
    if (asked.ReadRecord() != 1) throw BadRequest("no request record");
    if (!asked.Exists(u"TableName") || !asked.Exists(u"PATTERN")) throw BadRequest("no table or pattern");
    std::optional<long long> limit;
    if (asked.Exists(u"LIMIT")) limit = IdOf(asked.Get(u"LIMIT"));
    // The fields are the factory's, while a search in steps names the
    // steps' table: only the columns the searched table has come back.
    const std::u16string table = asked.Get(u"TableName").Str();
    std::u16string fields;
    std::u16string field;
    for (const char16_t c : asked.Get(u"FIELDS").Str() + u",") {
      if (c != u',') {
        field += c;
        continue;
      }
      if (!field.empty() && store_.HasColumn(table, field)) fields += (fields.empty() ? u"" : u",") + field;
      field.clear();
    }
    const ListAnswer found = store_.Search(table, asked.Get(u"PATTERN").Str(), fields, limit);
    CFrec answer;
    for (const ListRow& row : found.rows) {
      answer.Add(u"ID", Decimal(row.id));
      if (!row.fields.empty()) {
        CFrec fields;
        for (const auto& [name, value] : row.fields) fields.Add(name, value);
        answer.Add(u"FIELDS", fields.WriteText());
      }
      answer.EndRecord();
    }
    return Answer().Text(answer.GetText().Str());
  } catch (const std::exception&) {
    return Answer::Error(kBadRequestError, u"The request cannot be served.");
  }
}

}  // namespace qv::gateway
