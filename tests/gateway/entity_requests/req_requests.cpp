// The server's side of the requirement tree: creation under a father at an
// order, moves, removal of a sub-tree, and the status queries, from the
// project store's REQ rows.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

// Creates, moves and deletes requirement rows and answers questions about their statuses. The
// changes share a few helpers: PlaceAt settles the order a row takes, Shift closes or opens the
// gap among its siblings, and SetSons recounts the father once the rows are written. Siblings that
// were shifted go back to the client in MOVED_REQ. The helpers take no lock themselves and rely on
// the handlers calling them inside Serve; ReqPost hands ordinary posts to Post before that.
constexpr const char16_t* kTreeColumns = u"RQ_FATHER_ID,RQ_ORDER_ID,RQ_NO_OF_SONS,RQ_REQ_STATUS";
constexpr long long kLast = -4;

// A number of the tree's columns or of a request: a sign allowed (the
// root's father -1, the last place -4), empty as 0.
long long Number(const std::u16string& text) {
  if (text.empty()) return 0;
  // The digits after the sign go through IdOf, so "-4" gives -4 while a lone "-" is refused.
  if (text[0] == u'-') return -IdOf(CBstr(text.substr(1)));
  return IdOf(CBstr(text));
}

// One REQ row as it stood when Tree read it; later updates of the store do not show in it.
struct Node {
  long long id;
  long long father;
  long long order;
  std::u16string status;
};

std::vector<Node> Tree(ProjectStore& store) {
  std::vector<Node> nodes;
  for (const ListRow& row : AllRows(store, u"REQ", kTreeColumns)) {
    nodes.push_back({row.id, Number(ValueOf(row, u"RQ_FATHER_ID")), Number(ValueOf(row, u"RQ_ORDER_ID")),
                     ValueOf(row, u"RQ_REQ_STATUS")});
  }
  return nodes;
}

// A row that names itself as its father is not counted as its own son.
long long Sons(const std::vector<Node>& tree, long long father) {
  return std::count_if(tree.begin(), tree.end(), [&](const Node& n) { return n.father == father && n.id != father; });
}

// The sons of the father at or after the order move by step; each moved
// one is named with its new order.
void Shift(ProjectStore& store, long long father, long long from, long long step, long long except, CFrec& moved) {
  // The loop walks a snapshot, so a row updated here is not met again with its new order. With
  // sons at 1, 2 and 3, from 2 and step 1 leave them at 1, 3 and 4.
  for (const Node& node : Tree(store)) {
    if (node.father != father || node.id == father || node.id == except || node.order < from) continue;
    store.Update(u"REQ", node.id, u"RQ_ORDER_ID", Decimal(node.order + step));
    moved.Add(Decimal(node.id), Decimal(node.order + step));
  }
}

// Recounts from the stored rows instead of adding or subtracting one, so it has to run after they
// have changed. A father of -1, or one without a row, is passed over.
void SetSons(ProjectStore& store, long long father) {
  if (father < 0 || !store.HasRow(u"REQ", father)) return;
  store.Update(u"REQ", father, u"RQ_NO_OF_SONS", Decimal(Sons(Tree(store), father)));
}

// The order a requirement takes under a father: the one asked, or last.
long long PlaceAt(ProjectStore& store, long long father, long long order, long long except) {
  // A father with three sons offers place 4 to a newcomer, but 3 to one of those sons, which must
  // not count itself. An order of 0, which Number makes of an empty text, also means last.
  const long long last = Sons(Tree(store), father) - (except >= 0 ? 1 : 0) + 1;
  return order == kLast || order < 1 || order > last ? last : order;
}

// Puts the id itself first, then its descendants depth first. Skipping a row that is its own
// father keeps the recursion from running forever on it.
void Below(const std::vector<Node>& tree, long long id, std::vector<long long>& ids) {
  ids.push_back(id);
  for (const Node& node : tree) {
    if (node.father == id && node.id != id) Below(tree, node.id, ids);
  }
}

}  // namespace

void EntityRequests::ServeRequirements(Gateway& gateway, PostFunction post) {
  gateway.Handle(u"PostReq", [this, post = std::move(post)](const GatewayRequest& r) { return ReqPost(post, r); });
  gateway.Handle(u"DeleteReq", [this](const GatewayRequest& r) { return ReqDelete(r); });
  gateway.Handle(u"GetRequirementsSummaryStatus", [this](const GatewayRequest& r) { return ReqSummaryStatus(r); });
  gateway.Handle(u"GetRequirementsByStatus", [this](const GatewayRequest& r) { return ReqByStatus(r); });
  gateway.Handle(u"RefreshRoute", [](const GatewayRequest&) -> Reply { return Answer().Text(u""); });
}

Reply EntityRequests::ReqPost(const PostFunction& post, const GatewayRequest& request) {
  try {
    const CFrec first = RequestRecord(request);
    // The first record alone decides: a METHOD other than MOVE sends the whole request to Post,
    // before lock_ is taken here. Otherwise each record below is a move or a creation.
    if (first.Exists(u"METHOD") && first.Get(u"METHOD") != u"MOVE") return Post(post, request);
  } catch (const std::exception&) {
    return Answer::Error(kBadRequestError, u"The request cannot be served.");
  }
  return Serve(lock_, [&]() -> Reply {
    CFrec asked{CBstr(request.call->TextInput(0))};
    std::u16string text;
    while (asked.ReadRecord() == 1) {
      CFrec answer;
      if (asked.Get(u"METHOD") == u"MOVE") {
        const long long id = IdOf(asked.Get(u"ID"));
        if (!store_.HasRow(u"REQ", id)) throw NotFound("no such requirement");
        const long long father = Number(asked.Get(u"NEW_FATHER").Str());
        if (!store_.HasRow(u"REQ", father)) throw NotFound("no such father");
        long long oldFather = -1;
        long long oldOrder = 0;
        for (const Node& node : Tree(store_)) {
          if (node.id == id) {
            oldFather = node.father;
            oldOrder = node.order;
          }
        }
        CFrec moved;
        // The gap at the old place is closed before the new place is worked out, so the asked
        // order counts among the remaining siblings. With A, B, C at 1, 2, 3, moving A to 3 first
        // brings B to 1 and C to 2, and A then takes 3.
        Shift(store_, oldFather, oldOrder + 1, -1, id, moved);
        const long long order = PlaceAt(store_, father, Number(asked.Get(u"NEW_ORDER").Str()), father == oldFather ? id : -1);
        // The moved row is excepted because it still carries its old father and order until the
        // updates below.
        Shift(store_, father, order, 1, id, moved);
        store_.Update(u"REQ", id, u"RQ_FATHER_ID", Decimal(father));
        store_.Update(u"REQ", id, u"RQ_ORDER_ID", Decimal(order));
        // Both fathers are recounted only now that RQ_FATHER_ID is written; earlier, the row would
        // still count under the old one.
        SetSons(store_, oldFather);
        SetSons(store_, father);
        answer.Add(u"ID", Decimal(id));
        answer.Add(u"OLD_FATHER", Decimal(oldFather));
        if (moved.GetCount() > 0) answer.Add(u"MOVED_REQ", moved.WriteText());
      } else {
        const long long father = Number(asked.Get(u"FATHERID").Str());
        if (!store_.HasRow(u"REQ", father)) throw NotFound("no such father");
        const long long order = PlaceAt(store_, father, Number(asked.Get(u"ORDER").Str()), -1);
        CFrec moved;
        // Room is made before the insert, so there is no row to except yet.
        Shift(store_, father, order, 1, -1, moved);
        const long long id = store_.NextId(u"REQ");
        store_.Insert(u"REQ", id, {{u"RQ_FATHER_ID", Decimal(father)}, {u"RQ_ORDER_ID", Decimal(order)},
                                   {u"RQ_NO_OF_SONS", u"0"}, {u"RQ_REQ_NAME", u"New Requirement " + Decimal(id)}});
        SetSons(store_, father);
        answer.Add(u"ID", Decimal(id));
        if (moved.GetCount() > 0) answer.Add(u"MOVED_REQ", moved.WriteText());
      }
      text += answer.WriteText().Str();
    }
    return Answer().Text(text);
  });
}

Reply EntityRequests::ReqDelete(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long id = IdOf(asked.Get(u"IDS"));
    CFrec answer;
    // An id of 0 or one without a row is answered with ID 0, not with an error; text that is not
    // plain digits, such as "3,4", is refused by IdOf.
    if (id <= 0 || !store_.HasRow(u"REQ", id)) {
      answer.Add(u"ID", u"0");
      return Answer().Text(answer.WriteText().Str());
    }
    // A lock held by the session's own user does not stop the removal.
    if (const std::optional<RowLock> held = store_.LockOf(u"REQ", id); held && held->user != user_.user) {
      answer.Add(u"LockedBy", held->user);
      return Answer().Text(answer.WriteText().Str());
    }
    // Father and order are taken from this snapshot because the rows are gone by the time the
    // siblings close up: removing the son at 2 of four brings 3 to 2 and 4 to 3.
    const std::vector<Node> tree = Tree(store_);
    long long father = -1;
    long long order = 0;
    for (const Node& node : tree) {
      if (node.id == id) {
        father = node.father;
        order = node.order;
      }
    }
    std::vector<long long> gone;
    Below(tree, id, gone);
    for (const long long row : gone) store_.Delete(u"REQ", row);
    CFrec moved;
    Shift(store_, father, order + 1, -1, -1, moved);
    SetSons(store_, father);
    answer.Add(u"ID", Decimal(id));
    if (moved.GetCount() > 0) answer.Add(u"MOVED_REQ", moved.WriteText());
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::ReqSummaryStatus(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::vector<Node> tree = Tree(store_);
    std::u16string results;
    for (const std::u16string& text : Split(asked.Get(u"IDS").Str())) {
      const long long id = IdOf(CBstr(text));
      // One unknown id refuses the whole request, including the ids already counted.
      if (!store_.HasRow(u"REQ", id)) throw NotFound("no such requirement");
      std::vector<long long> nodes;
      Below(tree, id, nodes);
      std::map<std::u16string, long long> counts;
      for (const Node& node : tree) {
        // The requirement's own status is left out, so one without descendants gets an empty
        // SUMMARY_STATUS.
        if (node.id != id && std::find(nodes.begin(), nodes.end(), node.id) != nodes.end()) ++counts[node.status];
      }
      std::u16string statuses;
      for (const auto& [status, count] : counts) {
        CFrec one;
        one.Add(u"STATUS", status);
        one.Add(u"COUNT", Decimal(count));
        statuses += one.WriteText().Str();
      }
      CFrec result;
      result.Add(u"ID", Decimal(id));
      result.Add(u"SUMMARY_STATUS", statuses);
      results += result.WriteText().Str();
    }
    CFrec answer;
    // A constant, not the clock, so the answer does not change between runs.
    answer.Add(u"LAST_CALCULATION_TIME", u"2026-12-14 09:30:00");
    answer.Add(u"SUMMARY_STATUS_RESULT", results);
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::ReqByStatus(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    std::set<std::u16string> wanted;
    std::u16string statuses = asked.Get(u"STATUSES").Str();
    // Cuts at each " Or ", whose four characters are erased with the part before it: "Failed Or
    // Passed" yields "Failed" and leaves "Passed", which the insert after the loop adds.
    for (std::size_t at; (at = statuses.find(u" Or ")) != std::u16string::npos;) {
      wanted.insert(statuses.substr(0, at));
      statuses.erase(0, at + 4);
    }
    wanted.insert(statuses);
    std::u16string text;
    for (const Node& node : Tree(store_)) {
      if (!wanted.count(node.status)) continue;
      CFrec one;
      one.Add(u"ID", Decimal(node.id));
      text += one.WriteText().Str();
    }
    return Answer().Text(text);
  });
}

}  // namespace qv::gateway
