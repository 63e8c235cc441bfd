// The server's side of the attachments of CROS_REF: fetches and lists by
// owner, creation with the server's stored file name, changes, renames,
// removals and the copy into a resource.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

constexpr char16_t kAttachments[] = u"CROS_REF";
constexpr long long kResourceNameTaken = static_cast<long long>(static_cast<int>(0x80040000u + 8205));

// The owner's rows: those of CR_ENTITY TABLE and CR_KEY_1 KEY.
std::vector<long long> RowsOfOwner(ProjectStore& store, const std::u16string& table, const std::u16string& key) {
  std::vector<long long> ids;
  for (const ListRow& row : AllRows(store, kAttachments, u"CR_ENTITY,CR_KEY_1")) {
    if (ValueOf(row, u"CR_ENTITY") == table && ValueOf(row, u"CR_KEY_1") == key) ids.push_back(row.id);
  }
  return ids;
}

}  // namespace

TableSchema AttachmentSchema() {
  return {kAttachments,
          u"CR_REF_ID",
          {{u"CR_REF_TYPE", ColumnType::kText},
           {u"CR_REF_SUBTYPE", ColumnType::kNumber},
           {u"CR_REFERENCE", ColumnType::kText},
           {u"CR_DESCRIPTION", ColumnType::kText},
           {u"CR_ENTITY", ColumnType::kText},
           {u"CR_KEY_1", ColumnType::kText},
           {u"CR_FILE_SIZE", ColumnType::kNumber},
           {u"CR_LAST_MODIFIED", ColumnType::kText},
           {u"CROS_REF_CKOUT_PATH", ColumnType::kText}},
          u"CR_KEY_1",
          u""};
}

void EntityRequests::ServeAttachments(Gateway& gateway) {
  gateway.Handle(u"GetAttachmentValue", [this](const GatewayRequest& r) { return AttachmentFetch(r, false); });
  gateway.Handle(u"GetHistAttachmentValue", [this](const GatewayRequest& r) { return AttachmentFetch(r, true); });
  gateway.Handle(u"CreateAttachment", [this](const GatewayRequest& r) { return AttachmentCreate(r); });
  gateway.Handle(u"SetAttachmentValue",
                 [this](const GatewayRequest& r) { return Post(PostFunction{u"SetAttachmentValue", kAttachments, u"", {}}, r); });
  gateway.Handle(u"RenameAttachment", [this](const GatewayRequest& r) { return AttachmentRename(r); });
  gateway.Handle(u"DeleteAttachment", [this](const GatewayRequest& r) { return AttachmentDelete(r); });
  gateway.Handle(u"HandleAttachmentUpdate", [](const GatewayRequest&) -> Reply { return Answer().Text(u""); });
  gateway.Handle(u"CopyAttachmentToResource", [this](const GatewayRequest& r) { return AttachmentToResource(r); });
}

void EntityRequests::SetAttachmentNewName(std::u16string name) {
  const std::lock_guard guard(lock_);
  attachmentNewName_ = std::move(name);
}

void EntityRequests::TakeResourceName(long long resource, std::u16string name) {
  const std::lock_guard guard(lock_);
  resourceNames_.emplace_back(resource, std::move(name));
}

Reply EntityRequests::AttachmentFetch(const GatewayRequest& request, bool history) {
  return Serve(lock_, [&]() -> Reply {
    CFrec asked = RequestRecord(request);
    if (asked.Exists(u"NEW")) return FetchEntities(kAttachments, asked);
    if (!asked.Exists(u"TABLE") || !asked.Exists(u"KEY")) throw BadRequest("no owner");
    if (history && !asked.Exists(u"VERSION_NUMBER")) throw BadRequest("no version");
    IdOf(asked.Get(u"KEY"));
    asked.Set(u"OWNER_ID", asked.Get(u"KEY"));
    asked.Set(u"OWNER_TYPE", asked.Get(u"TABLE"));
    return List(kAttachments, asked, u"CR_ENTITY");
  });
}

Reply EntityRequests::AttachmentCreate(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::u16string table = asked.Get(u"TABLE").Str();
    const std::u16string key = Decimal(IdOf(asked.Get(u"KEY")));
    if (table.empty()) throw BadRequest("no owner table");
    const std::u16string mode = asked.Get(u"MODE").Str();
    if (mode != u"1" && mode != u"3") throw BadRequest("a file or an address");
    const std::u16string name = asked.Get(u"NAME").Str();
    if (name.empty()) throw BadRequest("no name");
    Values values = ValuesOf(store_, kAttachments, asked.Get(u"NEW_VALUES"));
    const long long id = store_.NextId(kAttachments);
    std::u16string stored = name;
    if (mode == u"1") {
      const std::u16string chosen = asked.Get(u"SAVENAME").IsEmpty() ? name : asked.Get(u"SAVENAME").Str();
      // The server keeps a file under its owner's table and key, the name
      // the client asks for when it loads the owner's attachments by name.
      stored = attachmentNewName_.empty() ? table + u"_" + key + u"_" + chosen : attachmentNewName_;
    }
    Assign(values, u"CR_REF_TYPE", mode == u"1" ? u"File" : u"Internet Web Address");
    Assign(values, u"CR_REFERENCE", stored);
    Assign(values, u"CR_DESCRIPTION", asked.Get(u"DESC").Str());
    Assign(values, u"CR_REF_SUBTYPE", asked.Get(u"SUBTYPE").IsEmpty() ? u"0" : asked.Get(u"SUBTYPE").Str());
    Assign(values, u"CR_ENTITY", table);
    Assign(values, u"CR_KEY_1", key);
    store_.Insert(kAttachments, id, values);
    CFrec answer;
    answer.Add(u"ID", Decimal(id));
    answer.Add(u"MODE", mode);
    if (mode == u"1") {
      answer.Add(u"NEW_NAME", stored);
      if (asked.Exists(u"BASE")) answer.Add(u"BASE", asked.Get(u"BASE"));
    }
    CFrec fields;
    for (const auto& [column, value] : values) fields.Add(column, value);
    answer.Add(u"FIELDS", fields.WriteText());
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::AttachmentRename(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long id = IdOf(asked.Get(u"ID"));
    const std::u16string table = asked.Get(u"TABLE").Str();
    const std::u16string key = Decimal(IdOf(asked.Get(u"KEY")));
    const std::vector<long long> owned = RowsOfOwner(store_, table, key);
    if (std::find(owned.begin(), owned.end(), id) == owned.end()) throw NotFound("no such attachment");
    const std::u16string newName = asked.Get(u"NEW_NAME").Str();
    if (newName.empty() || newName.find_first_of(u"/\\:*?\"<>|") != std::u16string::npos) {
      throw BadRequest("not a file name");
    }
    const std::u16string stored = table + u"_" + key + u"_" + newName;
    store_.Update(kAttachments, id, u"CR_REFERENCE", stored);
    CFrec fields;
    fields.Add(u"CR_REFERENCE", stored);
    CFrec answer;
    answer.Add(u"FIELDS", fields.WriteText());
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::AttachmentDelete(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::u16string table = asked.Get(u"TABLE").Str();
    const std::u16string key = Decimal(IdOf(asked.Get(u"KEY")));
    const std::vector<long long> owned = RowsOfOwner(store_, table, key);
    std::u16string removed;
    for (const std::u16string& text : Split(asked.Get(u"IDS").Str())) {
      const long long id = IdOf(CBstr(text));
      if (std::find(owned.begin(), owned.end(), id) == owned.end()) continue;
      store_.Delete(kAttachments, id);
      removed += (removed.empty() ? u"" : u",") + Decimal(id);
    }
    CFrec answer;
    answer.Add(u"IDS", removed);
    answer.Add(u"EMPTY", RowsOfOwner(store_, table, key).empty() ? u"Y" : u"N");
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::AttachmentToResource(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long resource = IdOf(asked.Get(u"RSC_ID"));
    if (!store_.HasRow(kAttachments, IdOf(asked.Get(u"ATTACH_ID")))) throw NotFound("no such attachment");
    const std::u16string name = asked.Get(u"RSC_FILE_NAME").Str();
    for (const auto& [held, taken] : resourceNames_) {
      if (held == resource && taken == name) {
        return Answer::Error(kResourceNameTaken, u"A file or folder with that name already exists in the resource.");
      }
    }
    resourceNames_.emplace_back(resource, name);
    return Answer().Text(u"");
  });
}

}  // namespace qv::gateway
