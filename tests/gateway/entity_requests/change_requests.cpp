// The server's side of the change sets and their file entries, from the
// project store's CHANGE and CHANGE_ENTRY tables.
#include <set>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

// The ids of a comma-separated list, in order, each once.
std::vector<std::u16string> IdList(const std::u16string& text) {
  std::vector<std::u16string> ids;
  std::set<long long> seen;
  for (const std::u16string& id : Split(text)) {
    // Repeats are told by number, not by spelling, and the id is written back in plain form so
    // that the lists can be compared as text.
    if (seen.insert(IdOf(CBstr(id))).second) ids.push_back(Decimal(IdOf(CBstr(id))));
  }
  return ids;
}

std::u16string Joined(const std::vector<std::u16string>& ids) {
  std::u16string text;
  for (const std::u16string& id : ids) text += (text.empty() ? u"" : u",") + id;
  return text;
}

// The change's CH_BUG_LINKS with the ADD_LINK ids added and the DEL_LINK
// ids taken out; every defect named must be in the store.
std::u16string ChangedLinks(ProjectStore& store, const std::u16string& links, const CFrec& asked) {
  // Links are added first and taken out afterwards, so an id in both lists ends up out. From "3,5"
  // with ADD_LINK "5,8" and DEL_LINK "3", the result is "5,8".
  std::vector<std::u16string> ids = IdList(links);
  for (const std::u16string& id : IdList(asked.Get(u"ADD_LINK").Str())) {
    if (!store.HasRow(u"BUG", IdOf(CBstr(id)))) throw NotFound("no such defect");
    // An id the change already holds keeps its place and is not added again.
    bool held = false;
    for (const std::u16string& kept : ids) held = held || kept == id;
    if (!held) ids.push_back(id);
  }
  // Only added ids are looked up in the store. An id to take out that the change does not hold has
  // no effect, so a link to a missing defect can still be removed.
  for (const std::u16string& id : IdList(asked.Get(u"DEL_LINK").Str())) {
    std::vector<std::u16string> kept;
    for (const std::u16string& each : ids) {
      if (each != id) kept.push_back(each);
    }
    ids = kept;
  }
  return Joined(ids);
}

// Reads the column for the whole table and picks the one row. A missing row gives empty text, just
// as an empty value does, so callers that care check HasRow first.
std::u16string ColumnOf(ProjectStore& store, const std::u16string& table, long long id, const std::u16string& column) {
  const std::vector<ListRow> rows = AllRows(store, table, column);
  for (const ListRow& row : rows) {
    if (row.id == id) return ValueOf(row, column);
  }
  return {};
}

}  // namespace

// Changes and their entries share ChangePost and ChangeDelete; the flag picks the table, true
// meaning the entries.
void EntityRequests::ServeChanges(Gateway& gateway) {
  gateway.Handle(u"GetChangeValue", [this](const GatewayRequest& r) { return Fetch(u"CHANGE", r); });
  gateway.Handle(u"PostChange", [this](const GatewayRequest& r) { return ChangePost(r, false); });
  gateway.Handle(u"DeleteChange", [this](const GatewayRequest& r) { return ChangeDelete(r, false); });
  gateway.Handle(u"GetChangeEntryValue", [this](const GatewayRequest& r) { return ChangeEntryList(r); });
  gateway.Handle(u"PostChangeEntry", [this](const GatewayRequest& r) { return ChangePost(r, true); });
  gateway.Handle(u"DeleteChangeEntry", [this](const GatewayRequest& r) { return ChangeDelete(r, true); });
}

Reply EntityRequests::ChangeEntryList(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    // The owner is required even when the request is for a new entry, because this check comes
    // before the NEW branch.
    if (!asked.Exists(u"OWNER_ID")) throw BadRequest("no change");
    if (asked.Exists(u"NEW")) return FetchEntities(u"CHANGE_ENTRY", asked);
    const long long change = IdOf(asked.Get(u"OWNER_ID"));
    std::vector<long long> ids;
    for (const ListRow& row : AllRows(store_, u"CHANGE_ENTRY", u"CE_CHANGE_ID")) {
      // The ids are compared as numbers, so the way the stored text is written does not matter.
      if (IdOf(CBstr(ValueOf(row, u"CE_CHANGE_ID"))) == change) ids.push_back(row.id);
    }
    return Answer().Text(RowsAnswer(store_, u"CHANGE_ENTRY", ids, asked.Get(u"FIELDS").Str()));
  });
}

// CREATE inserts a row and POST updates one; both answer with the row's id. The links of a change
// come from ADD_LINK and DEL_LINK through ChangedLinks, which entries do not use.
Reply EntityRequests::ChangePost(const GatewayRequest& request, bool entry) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::u16string table = entry ? u"CHANGE_ENTRY" : u"CHANGE";
    const std::u16string method = asked.Get(u"METHOD").Str();
    Values values = ValuesOf(store_, table, asked.Get(u"NEW_VALUES"));
    long long id = 0;
    if (method == u"CREATE") {
      if (entry) {
        const long long change = IdOf(asked.Get(u"CHANGE_ID"));
        // An entry cannot be made for a change that is not in the store. The check comes before
        // NextId, so a refused request takes no id.
        if (!store_.HasRow(u"CHANGE", change)) throw NotFound("no such change");
        Assign(values, u"CE_CHANGE_ID", Decimal(change));
        // The date is fixed, so what is stored does not depend on the day the test runs.
        Assign(values, u"CE_CREATION_DATE", u"2026-12-16");
      } else {
        Assign(values, u"CH_CREATION_DATE", u"2026-12-16");
        // A new change starts from an empty list, so only ADD_LINK can give it links, less those
        // in DEL_LINK.
        Assign(values, u"CH_BUG_LINKS", ChangedLinks(store_, u"", asked));
      }
      id = store_.NextId(table);
      store_.Insert(table, id, values);
    } else if (method == u"POST") {
      id = IdOf(asked.Get(u"ID"));
      if (!store_.HasRow(table, id)) throw NotFound("no such row");
      for (const auto& [column, value] : values) store_.Update(table, id, column, value);
      if (!entry) {
        // The links are read back after the columns above were updated. If NEW_VALUES also held
        // CH_BUG_LINKS, that new list is the one ADD_LINK and DEL_LINK work on.
        store_.Update(table, id, u"CH_BUG_LINKS",
                      ChangedLinks(store_, ColumnOf(store_, table, id, u"CH_BUG_LINKS"), asked));
      }
    } else {
      throw BadRequest("no method");
    }
    CFrec answer;
    answer.Add(u"ID", Decimal(id));
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::ChangeDelete(const GatewayRequest& request, bool entry) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::u16string table = entry ? u"CHANGE_ENTRY" : u"CHANGE";
    const std::vector<std::u16string> ids = Split(asked.Get(u"IDS").Str());
    if (ids.empty()) throw BadRequest("no ids");
    // All the ids are checked before the first removal, so a refused request removes nothing.
    for (const std::u16string& id : ids) {
      if (!store_.HasRow(table, IdOf(CBstr(id)))) throw NotFound("no such row");
      // This compares text, not numbers: CHANGE_ID has to be written just as the entry's row holds
      // it, so "07" does not match a stored "7".
      if (entry && ColumnOf(store_, table, IdOf(CBstr(id)), u"CE_CHANGE_ID") != asked.Get(u"CHANGE_ID").Str()) {
        throw BadRequest("another change's entry");
      }
    }
    CFrec data;
    for (const std::u16string& id : ids) {
      if (!entry) {
        // The links have to be read before the row is deleted below. The records carry no id of
        // the change; they follow the order of IDS.
        data.Add(u"BUGLINKS", ColumnOf(store_, table, IdOf(CBstr(id)), u"CH_BUG_LINKS"));
        data.EndRecord();
      }
      store_.Delete(table, IdOf(CBstr(id)));
    }
    CFrec answer;
    answer.Add(u"IDS", asked.Get(u"IDS"));
    // Entries add no records, so their answer has no DATA.
    if (!data.GetText().IsEmpty()) answer.Add(u"DATA", data.GetText());
    return Answer().Text(answer.WriteText().Str());
  });
}

}  // namespace qv::gateway
