// The server's side of the entity folder trees' own requests, from the
// project store's folder tables (APPLICATION_ENTITY_FOLDER,
// CHANGE_ENTITY_FOLDER) and the entities they hold (TRANSACTIONS,
// CHANGE_ENTITY, when declared): a folder created by OWNER_ID and name
// (refused for a name a sibling has, in any case, with the tree's
// duplicate code), moved ("PostSimpleKeyEntity" with METHOD "MOVE",
// refused below itself or onto a sibling's name), deleted with its
// sub-tree (answered with LockedBy, and no IDS, while another user holds
// a lock on one of the folders), and the search below a folder's PATH
// ("SearchInSimpleKeyEntityTree"). The server keeps each folder's son
// count and path as it changes the tree. Every value read from a request
// reaches the store as a bound value or is compared here.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_folder_tables.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::gateway {
namespace {

constexpr long long kSpecialRoot = 0;
constexpr long long kUnattached = -2;

long long ProductError(long long code) { return static_cast<long long>(static_cast<int>(0x80040000u + code)); }

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  return text;
}

// A number as a request or a row carries it, negative ones included.
long long Number(const std::u16string& text) { return OwnerIdOf(CBstr(text)); }

struct Folder {
  long long id = 0;
  long long father = 0;
  std::u16string name;
};

class FolderRows {
 public:
  FolderRows(ProjectStore& store, const EntityFolderTable& table) {
    ListRequest all;
    all.table = table.table;
    all.fields = std::u16string(table.father) + u"," + table.name;
    for (const ListRow& row : store.List(all).rows) {
      Folder folder{row.id, 0, row.fields.at(1).second};
      const std::u16string father = row.fields.at(0).second;
      folder.father = father.empty() ? kSpecialRoot : Number(father);
      folders_[row.id] = folder;
    }
  }
  bool Has(long long id) const { return folders_.count(id) != 0; }
  const Folder& At(long long id) const { return folders_.at(id); }
  // A father a folder may have: the root, "Unattached" or a folder.
  bool IsPlace(long long id) const { return id == kSpecialRoot || id == kUnattached || Has(id); }
  // The folders below `top` (not itself), level by level.
  std::vector<long long> Below(long long top) const {
    std::vector<long long> found;
    std::vector<long long> level{top};
    while (!level.empty()) {
      std::vector<long long> next;
      for (const auto& [id, folder] : folders_) {
        if (id != top && std::find(level.begin(), level.end(), folder.father) != level.end() &&
            std::find(found.begin(), found.end(), id) == found.end()) {
          next.push_back(id);
        }
      }
      found.insert(found.end(), next.begin(), next.end());
      level = std::move(next);
    }
    return found;
  }
  // A sibling of that name, in any case, under the father (not `except`).
  bool NameTaken(long long father, const std::u16string& name, long long except) const {
    for (const auto& [id, folder] : folders_) {
      if (id != except && folder.father == father && Lower(folder.name) == Lower(name)) return true;
    }
    return false;
  }
  long long SonsOf(long long father) const {
    long long sons = 0;
    for (const auto& entry : folders_) sons += entry.second.father == father ? 1 : 0;
    return sons;
  }
  // The server's path of the folder from its fathers' ids; "A" for the
  // root and "Unattached".
  std::u16string PathOf(long long id) const {
    std::vector<long long> chain;
    for (long long at = id; Has(at) && chain.size() <= folders_.size(); at = At(at).father) chain.push_back(at);
    std::u16string path = u"A";
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) path = EntityFolderPath(path, *at);
    return path;
  }
  const std::map<long long, Folder>& All() const { return folders_; }

 private:
  std::map<long long, Folder> folders_;
};

long long StoredNumber(ProjectStore& store, const std::u16string& table, long long id, const std::u16string& column) {
  ListRequest row;
  row.table = table;
  row.ids = Decimal(id);
  row.fields = column;
  const ListAnswer found = store.List(row);
  if (found.rows.empty() || found.rows[0].fields.at(0).second.empty()) return 0;
  return Number(found.rows[0].fields.at(0).second);
}

const EntityFolderTable& FolderTableOf(const CFrec& asked) {
  const EntityFolderTable* table = EntityFolderTableOf(asked.Get(u"TABLE_NAME").Str());
  if (!table) throw BadRequest("not a folder table");
  return *table;
}

// Writes the son count of the father and the paths of the folder and
// everything below it, as the tree now stands.
void Renumber(ProjectStore& store, const EntityFolderTable& table, long long father, long long moved) {
  const FolderRows rows(store, table);
  if (rows.Has(father)) store.Update(table.table, father, table.sons, Decimal(rows.SonsOf(father)));
  if (!rows.Has(moved)) return;
  std::vector<long long> changed = rows.Below(moved);
  changed.push_back(moved);
  for (const long long id : changed) store.Update(table.table, id, table.path, rows.PathOf(id));
}

}  // namespace

bool EntityRequests::IsEntityFolderPost(const CFrec& asked) const {
  if (!EntityFolderTableOf(asked.Get(u"TABLE_NAME").Str())) return false;
  return asked.Get(u"METHOD") == u"MOVE" || (!asked.Exists(u"METHOD") && !asked.Exists(u"ID"));
}

Reply EntityRequests::EntityFolderPost(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const EntityFolderTable& table = FolderTableOf(asked);
    const FolderRows rows(store_, table);
    if (asked.Get(u"METHOD") == u"MOVE") {
      const long long id = IdOf(asked.Get(u"ID"));
      const long long father = Number(asked.Get(u"NEW_FATHER").Str());
      if (!rows.Has(id) || !rows.IsPlace(father)) throw NotFound("no such folder");
      const std::vector<long long> below = rows.Below(id);
      if (father == id || std::find(below.begin(), below.end(), father) != below.end()) {
        return Answer::Error(kBadRequestError, u"A folder cannot move below itself.");
      }
      if (rows.NameTaken(father, rows.At(id).name, id)) {
        return Answer::Error(ProductError(table.duplicateCode), u"Duplicate folder name");
      }
      const long long oldFather = rows.At(id).father;
      store_.Update(table.table, id, table.father, Decimal(father));
      store_.Update(table.table, id, table.order, Decimal(rows.SonsOf(father) + 1));
      store_.Update(table.table, id, table.versionStamp, Decimal(StoredNumber(store_, table.table, id, table.versionStamp) + 1));
      Renumber(store_, table, oldFather, id);
      Renumber(store_, table, father, id);
      return Answer().Text(u"");
    }
    const long long father = Number(asked.Get(u"OWNER_ID").Str());
    const std::u16string name = asked.Get(table.name).Str();
    if (name.empty()) throw BadRequest("no name");
    if (!rows.IsPlace(father)) throw NotFound("no such father");
    if (rows.NameTaken(father, name, 0)) return Answer::Error(ProductError(table.duplicateCode), u"Duplicate folder name");
    const long long id = store_.NextId(table.table);
    const Values values{{table.name, name},
                        {table.father, Decimal(father)},
                        {table.sons, u"0"},
                        {table.order, Decimal(rows.SonsOf(father) + 1)},
                        {table.path, EntityFolderPath(rows.PathOf(father), id)},
                        {table.versionStamp, u"1"}};
    store_.Insert(table.table, id, values);
    Renumber(store_, table, father, id);
    CFrec fields;
    for (const auto& [column, value] : values) fields.Add(column, value);
    CFrec answer;
    answer.Add(u"ID", Decimal(id));
    answer.Add(u"FIELDS", fields.WriteText());
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::EntityFolderDelete(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const EntityFolderTable& table = FolderTableOf(asked);
    const FolderRows rows(store_, table);
    const long long id = IdOf(asked.Get(u"IDS"));
    if (!rows.Has(id)) throw NotFound("no such folder");
    std::vector<long long> removed{id};
    for (const long long below : rows.Below(id)) removed.push_back(below);
    CFrec answer;
    for (const long long folder : removed) {
      const std::optional<RowLock> held = store_.LockOf(table.table, folder);
      if (held && held->user != user_.user) {
        answer.Add(u"LockedBy", held->user);
        answer.Add(u"IDS", u"");
        return Answer().Text(answer.WriteText().Str());
      }
    }
    // The entities of the folders go too, or lose their place.
    const bool entitiesToo = asked.Get(u"IncludeSubEntity") == u"Y";
    if (store_.HasColumn(table.entityTable, table.entityFolder)) {
      ListRequest entities;
      entities.table = table.entityTable;
      entities.fields = table.entityFolder;
      for (const ListRow& row : store_.List(entities).rows) {
        const std::u16string folder = row.fields.at(0).second;
        if (folder.empty() || std::find(removed.begin(), removed.end(), Number(folder)) == removed.end()) continue;
        if (entitiesToo) {
          store_.Delete(table.entityTable, row.id);
        } else {
          store_.Update(table.entityTable, row.id, table.entityFolder, Decimal(kUnattached));
        }
      }
    }
    std::u16string ids;
    for (const long long folder : removed) {
      store_.Delete(table.table, folder);
      ids += (ids.empty() ? u"" : u",") + Decimal(folder);
    }
    Renumber(store_, table, rows.At(id).father, kSpecialRoot);
    answer.Add(u"LockedBy", u"");
    answer.Add(u"IDS", ids);
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::EntityFolderSearch(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const EntityFolderTable& table = FolderTableOf(asked);
    const FolderRows rows(store_, table);
    const std::u16string path = asked.Get(u"PATH").Str();
    // "A": the whole tree, the folders without a place included.
    std::vector<long long> scope;
    if (path == u"A") {
      for (const auto& entry : rows.All()) scope.push_back(entry.first);
    } else {
      long long top = -1;
      for (const auto& entry : rows.All()) {
        if (rows.PathOf(entry.first) == path) top = entry.first;
      }
      if (top == -1) throw NotFound("no folder of that path");
      scope = rows.Below(top);
      // The folder's own entities are below it; the folder is not.
      if (asked.Get(u"IncludeSubEntity") == u"Y") scope.push_back(top);
    }
    std::sort(scope.begin(), scope.end());
    const bool matchCase = asked.Get(u"MATCH_CASE") == u"Y";
    const std::u16string pattern = asked.Get(u"PATTERN").Str();
    const auto matches = [&](const std::u16string& name) {
      return matchCase ? name.find(pattern) != std::u16string::npos
                       : Lower(name).find(Lower(pattern)) != std::u16string::npos;
    };
    // FILTER is the server's own matter; this one selects by name only.
    std::u16string ids;
    if (asked.Get(u"IncludeSubEntity") == u"Y") {
      if (!store_.HasColumn(table.entityTable, table.entityName)) throw BadRequest("no entities declared");
      ListRequest entities;
      entities.table = table.entityTable;
      entities.fields = std::u16string(table.entityName) + u"," + table.entityFolder;
      for (const ListRow& row : store_.List(entities).rows) {
        const std::u16string folder = row.fields.at(1).second;
        if (folder.empty() || !matches(row.fields.at(0).second)) continue;
        const long long in = Number(folder);
        if (path == u"A" || std::find(scope.begin(), scope.end(), in) != scope.end()) {
          ids += (ids.empty() ? u"" : u",") + Decimal(row.id);
        }
      }
    } else {
      for (const long long id : scope) {
        if (matches(rows.At(id).name)) ids += (ids.empty() ? u"" : u",") + Decimal(id);
      }
    }
    CFrec answer;
    answer.Add(u"IDS", ids);
    return Answer().Text(answer.WriteText().Str());
  });
}

}  // namespace qv::gateway
