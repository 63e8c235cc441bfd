// The server's side of an entity's post and mail, from the project store.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "client/core/records/frec.h"
#include "platform/text/case.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::gateway {

void EntityRequests::ServePosts(Gateway& gateway, std::vector<PostFunction> posts) {
  for (PostFunction& post : posts) {
    std::u16string function = post.function;
    gateway.Handle(std::move(function), [this, post = std::move(post)](const GatewayRequest& r) { return Post(post, r); });
  }
  gateway.Handle(u"MailEntity", [](const GatewayRequest&) -> Reply { return Answer().Text(u""); });
}

// One record is one entity's post. A list sends the records of several
// entities in one request, each naming its TYPE (and ID), and is answered
// with one record per entity in the same order: a new row's ID and FIELDS,
// a changed row's ID. Every record is checked before any is applied, so a
// refused list changes nothing.
Reply EntityRequests::Post(const PostFunction& post, const GatewayRequest& request) {
  try {
    const std::lock_guard guard(lock_);
    const std::vector<CFrec> records = RequestRecords(request);
    const bool several = records.size() > 1 || records[0].Exists(u"TYPE");
    const std::u16string& table = post.table;

    for (const CFrec& record : records) {
      if (record.Exists(u"TYPE") && record.Get(u"TYPE").Str() != table) throw BadRequest("another table");
      const std::u16string method = record.Get(u"METHOD").Str();
      ValuesOf(store_, table, record.Get(u"NEW_VALUES"));
      if (method == u"CREATE") continue;
      if (method != u"POST") throw BadRequest("no such method");
      const long long id = IdOf(record.Get(u"ID"));
      if (!store_.HasRow(table, id)) throw NotFound("no such row");
      // A row another session holds locked is theirs to change.
      const std::optional<RowLock> held = store_.LockOf(table, id);
      if (held && held->user != user_.user) {
        return Answer::Error(kLockedByOtherError, u"The Object is locked by : " + held->user);
      }
    }

    CFrec answer;
    for (const CFrec& record : records) {
      Values values = ValuesOf(store_, table, record.Get(u"NEW_VALUES"));
      if (record.Get(u"METHOD") == u"CREATE") {
        for (const auto& [column, value] : post.forcedOnCreate) Assign(values, column, value);
        if (!post.versionColumn.empty()) Assign(values, post.versionColumn, u"0");
        const long long id = store_.NextId(table);
        store_.Insert(table, id, values);
        CFrec fields;
        for (const auto& [column, value] : values) fields.Add(column, value);
        answer.Add(u"ID", Decimal(id));
        answer.Add(u"FIELDS", fields.WriteText());
      } else {
        const long long id = IdOf(record.Get(u"ID"));
        if (table == u"ALL_LISTS") PlaceMovedTestFolder(store_, id, values);
        const Values before = AuditedBefore(table, id, values);
        for (const auto& [column, value] : values) store_.Update(table, id, column, value);
        WriteAudit(table, id, before, values);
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
        if (record.Get(u"UNLOCK") == u"1") store_.Unlock(table, id, user_.user);
        // One entity's post of a changed row is answered with nothing.
        if (!several) return Answer().Text(u"");
        answer.Add(u"ID", Decimal(id));
      }
      if (!several) return Answer().Text(answer.WriteText().Str());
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

namespace qv::gateway {

void EntityRequests::SetPasteProject(std::u16string domain, std::u16string database) {
  const std::lock_guard guard(lock_);
  pasteDomain_ = std::move(domain);
  pasteDatabase_ = std::move(database);
}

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
    if (!pasteDomain_.empty() && (!qv::text::EqualsNoCase(asked.Get(u"DOM1").View(), pasteDomain_) ||
                                  !qv::text::EqualsNoCase(asked.Get(u"DB").View(), pasteDatabase_))) {
      return Answer::Error(kPasteSourceRefused, u"You do not have the required permissions to execute this action.");
    }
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
    // Pasted test instances join the test set they were pasted into, and
    // pasted requirements the requirement they were pasted under.
    const bool intoTestSet = table == u"TESTCYCL" && !asked.Get(u"TARGET").IsEmpty();
    const bool underRequirement = table == u"REQ" && !asked.Get(u"TARGET").IsEmpty();
    for (const long long id : rows) {
      const long long copy = store_.CopyRow(table, id);
      if (intoTestSet) store_.Update(table, copy, u"TC_CYCLE_ID", asked.Get(u"TARGET").Str());
      if (underRequirement) store_.Update(table, copy, u"RQ_FATHER_ID", asked.Get(u"TARGET").Str());
      answer.Add(u"ID", Decimal(copy));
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
