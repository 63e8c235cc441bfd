// The server's side of the hosts and host groups: rows a name stands for,
// several hosts made in one request, and the hosts of each group (the
// HOST_IN_GROUP rows), which the client changes and reads only through
// AddHostToGroup, DeleteHostFromGroup and GetHostsInGroup.
#include <optional>
#include <string>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::gateway {
namespace {

// The table names are shared by the schemas and the handlers below, so both sides change together.
constexpr char16_t kHosts[] = u"HOSTS";
constexpr char16_t kGroups[] = u"HOST_GROUP";
constexpr char16_t kMembers[] = u"HOST_IN_GROUP";

// Folds only the letters a to z, so "web01" and "WEB01" are the same name, while letters outside
// that range must match exactly. Texts of different lengths are told apart before any letter is
// compared.
bool SameText(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The entries of a create record that are not columns.
bool IsCreateEntry(const std::u16string& name) {
  return name == u"TABLE_NAME" || name == u"EXITONDUPLICATE" || name == u"METHOD" || name == u"NEW_VALUES";
}

}  // namespace

TableSchema HostSchema() {
  return {kHosts,
          u"HO_ID",
          {{u"HO_NAME", ColumnType::kText},
           {u"HO_DESCRIPTION", ColumnType::kText},
           {u"HO_REX_SERVER", ColumnType::kText},
           {u"HO_ATTACHMENT", ColumnType::kText}},
          u"",
          u""};
}

TableSchema HostGroupSchema() {
  return {kGroups,
          u"GH_ID",
          {{u"GH_NAME", ColumnType::kText}, {u"GH_DESCRIPTION", ColumnType::kText}, {u"GH_ATTACHMENT", ColumnType::kText}},
          u"",
          u""};
}

// A membership holds the ids and also the names of its group and host. HostMembers finds rows by
// the ids; the names are copied in when the row is inserted.
TableSchema HostInGroupSchema() {
  return {kMembers,
          u"HG_ID",
          {{u"HG_GROUP_ID", ColumnType::kNumber},
           {u"HG_HOST_ID", ColumnType::kNumber},
           {u"HG_GROUP", ColumnType::kText},
           {u"HG_HOST", ColumnType::kText}},
          u"",
          u""};
}

// The nameColumn set for each table is what NameLookup and NamedCreate search and require. Adding
// and deleting members share one handler, told apart by its flag.
void EntityRequests::ServeHosts(Gateway& gateway) {
  SimpleKeyTable hosts;
  hosts.table = kHosts;
  hosts.nameColumn = u"HO_NAME";
  SimpleKeyTable groups;
  groups.table = kGroups;
  groups.nameColumn = u"GH_NAME";
  ServeSimpleKeyTables(gateway, {hosts, groups});
  gateway.Handle(u"AddHostToGroup", [this](const GatewayRequest& r) { return HostMembers(r, true); });
  gateway.Handle(u"DeleteHostFromGroup", [this](const GatewayRequest& r) { return HostMembers(r, false); });
  gateway.Handle(u"GetHostsInGroup", [this](const GatewayRequest& r) { return HostsInGroup(r); });
}

// Reads the name column of the whole table and returns the first row whose name matches without
// regard to case, or nullopt if there is none. It takes no lock itself; NamedCreate and
// HostMembers call it inside Serve, which is given lock_.
std::optional<long long> EntityRequests::RowOfName(const std::u16string& table, const std::u16string& column,
                                                   const std::u16string& name) {
  ListRequest all;
  all.table = table;
  all.fields = column;
  for (const ListRow& row : store_.List(all).rows) {
    if (!row.fields.empty() && SameText(row.fields.front().second, name)) return row.id;
  }
  return std::nullopt;
}

// IDS carries a name here, not a number. A name that matches no row is answered with empty text,
// not with an error.
Reply EntityRequests::NameLookup(const SimpleKeyTable& table, const CFrec& asked) {
  const std::optional<long long> id = RowOfName(table.table, table.nameColumn, asked.Get(u"IDS").Str());
  if (!id) return Answer().Text(u"");
  // The row as a list of its id answers it, with the fields asked for.
  CFrec byId(asked);
  // Only IDS is replaced in the copy, so the other entries of the request still shape the list.
  byId.Set(u"IDS", CBstr(Decimal(*id)));
  return List(table.table, byId);
}

// Takes any number of records in one request and answers one ID and FIELDS record for each, in the
// same order. Each row is inserted before the next record is read, so a second record of the same
// name with EXITONDUPLICATE set to Y gets the id of the first.
Reply EntityRequests::NamedCreate(const SimpleKeyTable& table, const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    if (!request.call) throw BadRequest("no call");
    CFrec records{CBstr(request.call->TextInput(0))};
    CFrec answer;
    int read = 0;
    while ((read = records.ReadRecord()) == 1) {
      Values values;
      for (int i = 0; i < records.GetCount(); ++i) {
        const std::u16string name = records.GetNameAt(i).Str();
        // These entries steer the request. They must be skipped before the column check, which
        // would otherwise refuse the whole request.
        if (IsCreateEntry(name)) continue;
        if (!store_.HasColumn(table.table, name)) throw BadRequest("no such column");
        Assign(values, name, records.GetValueAt(i).Str());
      }
      std::u16string name;
      for (const auto& [column, value] : values) {
        if (column == table.nameColumn) name = value;
      }
      if (name.empty()) throw BadRequest("a row needs its name");
      std::optional<long long> id;
      // Without the Y a new row is made even if the name is taken. With it, an existing row is
      // answered by its id and the other values of the record are not written to it.
      if (records.Get(u"EXITONDUPLICATE") == u"Y") id = RowOfName(table.table, table.nameColumn, name);
      if (!id) {
        id = store_.NextId(table.table);
        store_.Insert(table.table, *id, values);
      }
      CFrec fields;
      // The name is given back as the request spelled it, which may differ in case from the name
      // in a row that was found.
      fields.Add(table.nameColumn, name);
      answer.Add(u"ID", Decimal(*id));
      answer.Add(u"FIELDS", fields.WriteText());
      answer.EndRecord();
    }
    // The loop ends on any result but 1; a negative one means the text could not be read, as
    // opposed to having come to its end.
    if (read < 0) throw BadRequest("malformed records");
    return Answer().Text(answer.GetText().Str());
  });
}

// For each record, finds the host by name and the group by id, then looks for their membership
// rows. Adding a host that is already a member and deleting one that is not both change nothing
// and still succeed.
Reply EntityRequests::HostMembers(const GatewayRequest& request, bool add) {
  return Serve(lock_, [&]() -> Reply {
    if (!request.call) throw BadRequest("no call");
    CFrec records{CBstr(request.call->TextInput(0))};
    int read = 0;
    while ((read = records.ReadRecord()) == 1) {
      const std::u16string hostName = records.Get(u"HOSTS").Str();
      const std::optional<long long> host = RowOfName(kHosts, u"HO_NAME", hostName);
      if (!host) throw NotFound("no such host");
      // ALL counts only when deleting. ID is then not read, group stays 0, and the host's rows are
      // matched whatever their group.
      const bool everyGroup = !add && records.Get(u"ALL") == u"Y";
      long long group = 0;
      if (!everyGroup) {
        group = IdOf(records.Get(u"ID"));
        if (!store_.HasRow(kGroups, group)) throw NotFound("no such group");
      }
      ListRequest members;
      members.table = kMembers;
      members.fields = u"HG_GROUP_ID,HG_HOST_ID";
      bool present = false;
      for (const ListRow& row : store_.List(members).rows) {
        // Fields come in the order asked for above, group first and host second. The store gives
        // numbers as text, so the ids are compared in their decimal form.
        const bool sameHost = row.fields.at(1).second == Decimal(*host);
        const bool sameGroup = row.fields.at(0).second == Decimal(group);
        if (!sameHost || !(everyGroup || sameGroup)) continue;
        present = true;
        if (!add) store_.Delete(kMembers, row.id);
      }
      if (add && !present) {
        // The request names the group only by id, so its name is fetched for the HG_GROUP column.
        ListRequest groupName;
        groupName.table = kGroups;
        groupName.ids = Decimal(group);
        groupName.fields = u"GH_NAME";
        const ListAnswer named = store_.List(groupName);
        const std::u16string name = named.rows.empty() ? u"" : named.rows.front().fields.at(0).second;
        store_.Insert(kMembers, store_.NextId(kMembers),
                      {{u"HG_GROUP_ID", Decimal(group)}, {u"HG_HOST_ID", Decimal(*host)}, {u"HG_GROUP", name},
                       {u"HG_HOST", hostName}});
      }
    }
    if (read < 0) throw BadRequest("malformed records");
    return Answer().Text(u"");
  });
}

// Answers one record per member, nested under VALUE. An existing group without members gives an
// empty list, while an unknown group is an error.
Reply EntityRequests::HostsInGroup(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long group = IdOf(asked.Get(u"ID"));
    if (!store_.HasRow(kGroups, group)) throw NotFound("no such group");
    ListRequest members;
    members.table = kMembers;
    members.fields = u"HG_GROUP_ID,HG_HOST_ID,HG_HOST";
    CFrec hosts;
    for (const ListRow& row : store_.List(members).rows) {
      if (row.fields.at(0).second != Decimal(group)) continue;
      // The entry called ID holds the host's name and HO_ID holds its number: a host 7 named web01
      // gives ID=web01 and HO_ID=7.
      hosts.Add(u"ID", row.fields.at(2).second);
      hosts.Add(u"HO_ID", row.fields.at(1).second);
      hosts.EndRecord();
    }
    CFrec answer;
    answer.Add(u"VALUE", hosts.GetText());
    return Answer().Text(answer.WriteText().Str());
  });
}

}  // namespace qv::gateway
