/*
 * Keeps project lists as trees of nodes and applies the client's list commits to them. Commit
 * reads nested records, lists and then their nodes, gives new ids to nodes sent with negative
 * ones, puts each changed tree back in order and publishes all lists as the Lists section. Its
 * answer maps the temporary ids to the new ones. Methods that touch the state take lock_ first,
 * and PublishLocked relies on its caller holding it.
 */
#include "tests/gateway/customization/lists_server.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "client/core/records/frec.h"
#include "platform/text/case.h"

namespace qv::gateway {
namespace {

constexpr long long kNoPermission = static_cast<long long>(static_cast<int>(0x80040000u + 1300));

std::u16string Decimal(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Goes through a CFrec so that the text is read as a number by the same rules as a record's own
// values.
long Number(const CBstr& text) {
  CFrec record;
  record.Add(u"N", text);
  return record.GetLong(u"N");
}

// The first record maps short keys to column names, the second is the root, and one record per
// node follows. The root carries no father or order, and only the root carries the hidden flag.
std::u16string NodeText(const ListRows& list) {
  CFrec out;
  // Short key -> column, as the server names them.
  out.Add(u"n", u"LS_NAME");
  out.Add(u"s", u"LS_SYSTEM");
  out.Add(u"o", u"LS_VIEW_ORDER");
  out.Add(u"t", u"IS_TEMPLATE");
  out.Add(u"h", u"HIDE_IN_CUST");
  out.Add(u"f", u"LS_FATHER_ID");
  out.EndRecord();
  CFrec fields;
  fields.Add(u"n", list.name);
  fields.Add(u"s", list.system);
  fields.Add(u"t", list.isTemplate ? u"Y" : u"N");
  fields.Add(u"h", list.hidden ? u"Y" : u"N");
  out.Add(u"ID", Decimal(list.rootId));
  out.Add(u"FIELDS", fields.WriteText());
  out.EndRecord();
  for (const ListNodeRow& node : list.nodes) {
    CFrec nodeFields;
    nodeFields.Add(u"f", Decimal(node.father));
    nodeFields.Add(u"n", node.name);
    nodeFields.Add(u"s", node.system);
    nodeFields.Add(u"o", node.order);
    nodeFields.Add(u"t", node.isTemplate ? u"Y" : u"N");
    out.Add(u"ID", Decimal(node.id));
    out.Add(u"FIELDS", nodeFields.WriteText());
    out.EndRecord();
  }
  return out.GetText().Str();
}

// The nodes in pre-order again after changes: children of a father by
// order (unset last), then name.
void Reorder(ListRows& list) {
  std::map<long, std::vector<ListNodeRow>> byFather;
  for (ListNodeRow& node : list.nodes) byFather[node.father].push_back(std::move(node));
  for (auto& [father, children] : byFather) {
    std::stable_sort(children.begin(), children.end(), [](const ListNodeRow& a, const ListNodeRow& b) {
      // Orders 2, unset and 1 sort as 1, 2, unset. An explicit 10000 ties with unset, and the name
      // then decides.
      const long orderA = a.order.empty() ? 10000 : Number(CBstr(a.order));
      const long orderB = b.order.empty() ? 10000 : Number(CBstr(b.order));
      if (orderA != orderB) return orderA < orderB;
      return qv::text::CompareNoCase(a.name, b.name) < 0;
    });
  }
  list.nodes.clear();
  // Each entry is a father and the index of its next child, a depth-first walk without recursion.
  // Only nodes reached from the root are put back, so one whose father is not in the list drops
  // out here.
  std::vector<std::pair<long, std::size_t>> stack;
  stack.emplace_back(list.rootId, 0);
  while (!stack.empty()) {
    auto& [father, next] = stack.back();
    auto& children = byFather[father];
    if (next >= children.size()) {
      stack.pop_back();
      continue;
    }
    ListNodeRow node = children[next++];
    // Taken before the node is moved away. The emplace_back below may reallocate the stack, so
    // father and next must not be used after it.
    const long id = node.id;
    list.nodes.push_back(std::move(node));
    stack.emplace_back(id, 0);
  }
}

// Removes a node and its subtree.
void RemoveSubtree(ListRows& list, long id) {
  std::set<long> gone{id};
  bool grew = true;
  // Repeats until a pass finds nothing, because a child may stand before its father. With 7 under
  // 6 under 5 stored as 7, 6, removing 5 finds 6 in the first pass and 7 in the second.
  while (grew) {
    grew = false;
    for (const ListNodeRow& node : list.nodes) {
      if (gone.count(node.father) && gone.insert(node.id).second) grew = true;
    }
  }
  std::erase_if(list.nodes, [&](const ListNodeRow& node) { return gone.count(node.id) != 0; });
}

}  // namespace

std::u16string WriteListsData(const std::vector<ListRows>& lists) {
  CFrec out;
  for (const ListRows& list : lists) {
    out.Add(u"Name", list.name);
    out.Add(u"Nodes", NodeText(list));
    out.EndRecord();
  }
  return out.GetText().Str();
}

void ListsServer::SetLists(std::vector<ListRows> lists, const std::u16string& digest) {
  const std::lock_guard guard(lock_);
  lists_ = std::move(lists);
  PublishLocked(digest);
}

void ListsServer::SetNextId(long id) {
  const std::lock_guard guard(lock_);
  nextId_ = id;
}

void ListsServer::RefuseCommits(bool refuse) {
  const std::lock_guard guard(lock_);
  refuse_ = refuse;
}

void ListsServer::PublishLocked(const std::u16string& digest) {
  // Counts every publication, including those given a digest, so generated digests do not repeat.
  ++digest_;
  customization_.SetSection(u"Lists", digest.empty() ? u"lists-" + Decimal(digest_) : digest, WriteListsData(lists_));
}

void ListsServer::Serve(Gateway& gateway) {
  gateway.Handle(u"SetProjectCustomizationListsData", [this](const GatewayRequest& request) -> Reply {
    try {
      if (!request.call) throw std::runtime_error("no call");
      return gateway::Answer().Text(Commit(request.call->TextInput(0)));
    } catch (const std::exception&) {
      // A refusal and a malformed request give the client the same permission error.
      return gateway::Answer::Error(kNoPermission, u"You do not have the required permissions.");
    }
  });
}

std::u16string ListsServer::Commit(const std::u16string& request) {
  const std::lock_guard guard(lock_);
  commits_.push_back(request);
  if (refuse_) throw std::runtime_error("refused");
  CFrec asked{CBstr(request)};
  if (asked.ReadRecord() != 1) throw std::runtime_error("no request record");
  CFrec changed{asked.Get(u"Lists")};
  std::map<long, long> assigned;  // temporary -> new
  auto numberOf = [&](long id) {
    const auto found = assigned.find(id);
    return found == assigned.end() ? id : found->second;
  };
  while (changed.ReadRecord() == 1) {
    const std::u16string listName = changed.Get(u"Name").Str();
    CFrec nodes{changed.Get(u"Nodes")};
    auto list = std::find_if(lists_.begin(), lists_.end(),
                             [&](const ListRows& l) { return qv::text::EqualsNoCase(l.name, listName); });
    while (nodes.ReadRecord() == 1) {
      long id = Number(nodes.Get(u"ID"));
      const long father = numberOf(Number(nodes.Get(u"LS_FATHER_ID")));
      const bool deleted = nodes.Get(u"Deleted").Str() == u"Y";
      if (id < 0) {
        // With nextId_ at 100, node -1 becomes 100, and a later node -2 with father -1 becomes 101
        // under 100. A father has to come before its children, as numberOf knows only the ids
        // assigned so far.
        assigned[id] = nextId_;
        id = nextId_++;
      }
      if (father == 0) {
        // A list's root.
        if (list == lists_.end()) {
          lists_.emplace_back(id, nodes.Get(u"LS_NAME").Str(), nodes.Get(u"LS_SYSTEM").Str());
          list = std::prev(lists_.end());
        } else if (deleted) {
          lists_.erase(list);
          // The erase invalidates the iterator. Pointing it at the end also makes the Reorder
          // below skip the deleted list.
          list = lists_.end();
          continue;
        }
        list->name = nodes.Get(u"LS_NAME").Str();
        continue;
      }
      if (list == lists_.end()) throw std::runtime_error("no such list");
      if (deleted) {
        RemoveSubtree(*list, id);
        continue;
      }
      auto node = std::find_if(list->nodes.begin(), list->nodes.end(), [&](const ListNodeRow& n) { return n.id == id; });
      if (node == list->nodes.end()) {
        list->nodes.emplace_back(id, father, std::u16string());
        node = std::prev(list->nodes.end());
      }
      node->father = father;
      node->name = nodes.Get(u"LS_NAME").Str();
      node->system = nodes.Get(u"LS_SYSTEM").Str();
      node->order = nodes.Get(u"LS_VIEW_ORDER").Str();
    }
    // Done once all of the list's records are in, as they may change fathers, names and orders.
    if (list != lists_.end()) Reorder(*list);
  }
  PublishLocked();
  CFrec diff;
  // The map runs by temporary id in ascending order, so -2 is answered before -1.
  for (const auto& [old, now] : assigned) {
    diff.Add(u"ID", Decimal(now));
    diff.Add(u"OLD_ID", Decimal(old));
    diff.EndRecord();
  }
  CFrec lists;
  lists.Add(u"DIFF", diff.GetText());
  CFrec answer;
  answer.Add(u"Lists", lists.WriteText());
  return answer.WriteText().Str();
}

std::vector<std::u16string> ListsServer::Commits() const {
  const std::lock_guard guard(lock_);
  return commits_;
}

std::vector<ListRows> ListsServer::Lists() const {
  const std::lock_guard guard(lock_);
  return lists_;
}

}  // namespace qv::gateway
