// The server's side of the links between defects and other entities, from
// the project store's LINK table.
#include <map>
#include <string>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

// Lists, creates and deletes LINK rows, in which one column names a defect and two more give the
// id and type of the other end. ServeLinks registers the three handlers; their own store work runs
// through Serve, which holds lock_ and turns a thrown refusal into an error answer. The post
// handler first tells an entity's post, which it hands to Post, from a batch of new links.
// Deleting goes through DeleteCountedRows, which is given RequirementLinkCounts to count with.
constexpr const char16_t* kLinkColumns = u"LN_BUG_ID,LN_ENTITY_ID,LN_ENTITY_TYPE";

// The links each linked requirement has.
RequirementCounts RequirementLinkCounts(ProjectStore& store) {
  // Two links naming requirement 7 give it a count of 2; a requirement without links has no entry
  // at all. IdOf throws on an LN_ENTITY_ID that is not plain digits.
  RequirementCounts counts;
  for (const ListRow& row : AllRows(store, u"LINK", kLinkColumns)) {
    if (ValueOf(row, u"LN_ENTITY_TYPE") == u"REQ") ++counts[{IdOf(CBstr(ValueOf(row, u"LN_ENTITY_ID"))), u""}];
  }
  return counts;
}

}  // namespace

void EntityRequests::ServeLinks(Gateway& gateway) {
  gateway.Handle(u"GetLinkValue", [this](const GatewayRequest& r) { return LinkList(r); });
  gateway.Handle(u"PostLink", [this](const GatewayRequest& r) { return LinkPost(r); });
  gateway.Handle(u"DeleteLink", [this](const GatewayRequest& r) { return LinkDelete(r); });
}

Reply EntityRequests::LinkList(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    // A request with NEW is answered as a fetch of the table and needs none of the source and
    // target entries read below.
    if (asked.Exists(u"NEW")) return FetchEntities(u"LINK", asked);
    const long long source = IdOf(asked.Get(u"SOURCE_ID"));
    const std::u16string sourceType = asked.Get(u"SOURCE_TYPE").Str();
    const std::u16string target = asked.Get(u"TARGET_TYPE").Str();
    if (target != u"BUG" && target != u"OTHERS") throw BadRequest("no target type");
    std::vector<long long> ids;
    for (const ListRow& row : AllRows(store_, u"LINK", kLinkColumns)) {
      const std::u16string entityType = ValueOf(row, u"LN_ENTITY_TYPE");
      const long long entity = IdOf(CBstr(ValueOf(row, u"LN_ENTITY_ID")));
      const long long bug = IdOf(CBstr(ValueOf(row, u"LN_BUG_ID")));
      bool listed = false;
      if (target == u"OTHERS") {
        listed = sourceType == u"BUG" && bug == source && entityType != u"BUG";
      } else {
        // A link between two defects is found from either end: with 5 in LN_BUG_ID and 9 in
        // LN_ENTITY_ID, source 9 meets the first condition and source 5 the second.
        listed = (entityType == sourceType && entity == source) ||
                 (sourceType == u"BUG" && entityType == u"BUG" && bug == source);
      }
      if (listed) ids.push_back(row.id);
    }
    return Answer().Text(RowsAnswer(store_, u"LINK", ids, asked.Get(u"FIELDS").Str()));
  });
}

Reply EntityRequests::LinkPost(const GatewayRequest& request) {
  {
    // An entity's own post of a link is an ordinary post of the table.
    bool entityPost = false;
    // This check runs outside Serve, without lock_, so a request without a readable record needs
    // its own catch here.
    try {
      entityPost = RequestRecord(request).Exists(u"METHOD");
    } catch (const std::exception&) {
      return Answer::Error(kBadRequestError, u"The request cannot be served.");
    }
    if (entityPost) return Post(PostFunction{u"PostLink", u"LINK", u"", {}}, request);
  }
  return Serve(lock_, [&]() -> Reply {
    CFrec asked{CBstr(request.call ? request.call->TextInput(0) : std::u16string())};
    std::vector<Values> links;
    while (asked.ReadRecord() == 1) {
      Values values = ValuesOf(store_, u"LINK", asked.Get(u"NEW_VALUES"));
      std::u16string bug;
      for (const auto& [column, value] : values) {
        if (column == u"LN_BUG_ID") bug = value;
      }
      if (bug.empty()) throw BadRequest("no defect");
      if (!store_.HasRow(u"BUG", IdOf(CBstr(bug)))) throw NotFound("no such defect");
      links.push_back(std::move(values));
    }
    if (links.empty()) throw BadRequest("no link");
    std::vector<long long> made;
    // Storing starts once every record has passed the checks above, so a third record without a
    // defect leaves the first two unstored as well.
    for (const Values& values : links) {
      const long long id = store_.NextId(u"LINK");
      store_.Insert(u"LINK", id, values);
      made.push_back(id);
    }
    return Answer().Text(RowsAnswer(store_, u"LINK", made, kLinkColumns));
  });
}

Reply EntityRequests::LinkDelete(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    return Answer().Text(DeleteCountedRows(store_, RequestRecord(request), u"LINK", "no such link",
                                           RequirementLinkCounts, u"LINK_COUNT"));
  });
}

}  // namespace qv::gateway
