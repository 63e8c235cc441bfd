// The server's side of an entity's post and mail, from the project store.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::gateway {
namespace {

using Values = std::vector<std::pair<std::u16string, std::u16string>>;

// The name:value pairs of a nested record text; every name must be a
// column of the table.
Values ValuesOf(ProjectStore& store, const std::u16string& table, const CBstr& text) {
  Values values;
  if (text.IsEmpty()) return values;
  CFrec record(text);
  record.ReadRecord();
  for (int i = 0; i < record.GetCount(); ++i) {
    const std::u16string name = record.GetNameAt(i).Str();
    if (!store.HasColumn(table, name)) throw BadRequest("no such column");
    values.emplace_back(name, record.GetValueAt(i).Str());
  }
  return values;
}

void Assign(Values& values, const std::u16string& name, const std::u16string& value) {
  for (auto& [column, held] : values) {
    if (column == name) {
      held = value;
      return;
    }
  }
  values.emplace_back(name, value);
}

}  // namespace

void EntityRequests::ServePosts(Gateway& gateway, std::vector<PostFunction> posts) {
  for (PostFunction& post : posts) {
    std::u16string function = post.function;
    gateway.Handle(std::move(function), [this, post = std::move(post)](const GatewayRequest& r) { return Post(post, r); });
  }
  gateway.Handle(u"MailEntity", [](const GatewayRequest&) -> Reply { return Answer().Text(u""); });
}

Reply EntityRequests::Post(const PostFunction& post, const GatewayRequest& request) {
  try {
    const std::lock_guard guard(lock_);
    if (!request.call) throw BadRequest("no call");
    CFrec asked{CBstr(request.call->TextInput(0))};
    if (asked.ReadRecord() != 1) throw BadRequest("no request record");
    const std::u16string& table = post.table;
    const std::u16string method = asked.Get(u"METHOD").Str();
    Values values = ValuesOf(store_, table, asked.Get(u"NEW_VALUES"));
    if (method == u"CREATE") {
      for (const auto& [column, value] : post.forcedOnCreate) Assign(values, column, value);
      if (!post.versionColumn.empty()) Assign(values, post.versionColumn, u"0");
      const long long id = store_.NextId(table);
      store_.Insert(table, id, values);
      CFrec fields;
      for (const auto& [column, value] : values) fields.Add(column, value);
      CFrec answer;
      answer.Add(u"ID", Decimal(id));
      answer.Add(u"FIELDS", fields.WriteText());
      return Answer().Text(answer.WriteText().Str());
    }
    if (method != u"POST") throw BadRequest("no such method");
    const long long id = IdOf(asked.Get(u"ID"));
    if (!store_.HasRow(table, id)) throw NotFound("no such row");
    // A row another session holds locked is theirs to change.
    const std::optional<RowLock> held = store_.LockOf(table, id);
    if (held && held->user != user_.user) {
      return Answer::Error(kLockedByOtherError, u"The Object is locked by : " + held->user);
    }
    for (const auto& [column, value] : values) store_.Update(table, id, column, value);
    if (!post.versionColumn.empty()) {
      ListRequest row;
      row.table = table;
      row.ids = Decimal(id);
      row.fields = post.versionColumn;
      const ListAnswer found = store_.List(row);
      long long stamp = 0;
      if (!found.rows.empty() && !found.rows[0].fields.empty()) {
        for (const char16_t c : found.rows[0].fields[0].second) stamp = stamp * 10 + (c - u'0');
      }
      store_.Update(table, id, post.versionColumn, Decimal(stamp + 1));
    }
    if (asked.Get(u"UNLOCK") == u"1") store_.Unlock(table, id, user_.user);
    return Answer().Text(u"");
  } catch (const NotFound&) {
    return Answer::Error(kNoSuchObjectError, u"The object does not exist.");
  } catch (const std::exception&) {
    return Answer::Error(kBadRequestError, u"The request cannot be served.");
  }
}

}  // namespace qv::gateway

namespace qv::gateway {

void EntityRequests::ServePaste(Gateway& gateway) {
  gateway.Handle(u"PasteData", [this](const GatewayRequest& r) { return Paste(r); });
}

Reply EntityRequests::Paste(const GatewayRequest& request) {
  try {
    const std::lock_guard guard(lock_);
    if (!request.call) throw BadRequest("no call");
    CFrec asked{CBstr(request.call->TextInput(0))};
    if (asked.ReadRecord() != 1) throw BadRequest("no request record");
    if (asked.Get(u"ISSAME") != u"Y") throw BadRequest("another project's items");
    const std::u16string table = asked.Get(u"TYPE").Str();
    const std::u16string& ids = asked.Get(u"IDS").Str();
    std::vector<long long> rows;
    for (std::size_t start = 0; start <= ids.size();) {
      const std::size_t end = std::min(ids.find(u',', start), ids.size());
      rows.push_back(IdOf(CBstr(ids.substr(start, end - start))));
      start = end + 1;
    }
    // All or nothing: every row must be there before one is copied.
    for (const long long id : rows) {
      if (!store_.HasRow(table, id)) throw NotFound("no such row");
    }
    CFrec answer;
    for (const long long id : rows) {
      answer.Add(u"ID", Decimal(store_.CopyRow(table, id)));
      answer.Add(u"SOURCE_ID", Decimal(id));
      answer.EndRecord();
    }
    return Answer().Text(answer.GetText().Str());
  } catch (const NotFound&) {
    return Answer::Error(kNoSuchObjectError, u"The object does not exist.");
  } catch (const std::exception&) {
    return Answer::Error(kBadRequestError, u"The request cannot be served.");
  }
}

}  // namespace qv::gateway
