#pragma once
// The server's side of a project's customization lists: the lists kept as
// trees, published as the "Lists" section text of a customization server
// (each change under a new digest), and the commit of the lists alone
// (SetProjectCustomizationListsData), which applies the client's change
// records, gives new nodes their numbers and answers them as "DIFF" pairs.
//
// The section text names node fields by short keys, as the server does:
// the key record maps each short key to its column.
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/gateway/customization/customization_server.h"
#include "tests/gateway/lib/gateway.h"

namespace qv::gateway {

struct ListNodeRow {
  ListNodeRow() = default;
  ListNodeRow(long id_, long father_, std::u16string name_, std::u16string system_ = u"A", std::u16string order_ = {})
      : id(id_), father(father_), name(std::move(name_)), system(std::move(system_)), order(std::move(order_)) {}
  long id = 0;
  long father = 0;  // the father's number: the list's root number for the top nodes
  std::u16string name;
  std::u16string system = u"A";
  std::u16string order;  // empty: not set
  bool isTemplate = false;
};

struct ListRows {
  ListRows() = default;
  ListRows(long rootId_, std::u16string name_, std::u16string system_ = u"A", bool isTemplate_ = false,
           bool hidden_ = false)
      : rootId(rootId_), name(std::move(name_)), system(std::move(system_)), isTemplate(isTemplate_), hidden(hidden_) {}
  long rootId = 0;
  std::u16string name;
  std::u16string system = u"A";
  bool isTemplate = false;
  bool hidden = false;
  // In pre-order: each node's father is the root or an earlier node.
  std::vector<ListNodeRow> nodes;
};

// The DATA text of the "Lists" section for the lists.
std::u16string WriteListsData(const std::vector<ListRows>& lists);

class ListsServer {
 public:
  // Publishes into the customization server's "Lists" section.
  explicit ListsServer(CustomizationServer& customization) : customization_(customization) {}

  // Published under the digest given (later changes under digests of
  // their own).
  void SetLists(std::vector<ListRows> lists, const std::u16string& digest = u"");
  // The number the next new node gets.
  void SetNextId(long id);
  // Refuses the next commits as a server refuses a user without the right.
  void RefuseCommits(bool refuse);

  // Installs the handler of SetProjectCustomizationListsData.
  void Serve(Gateway& gateway);
  // The answer to a commit request; throws std::runtime_error when it is
  // refused.
  std::u16string Commit(const std::u16string& request);

  std::vector<std::u16string> Commits() const;
  std::vector<ListRows> Lists() const;

 private:
  void PublishLocked(const std::u16string& digest = u"");

  CustomizationServer& customization_;
  mutable std::mutex lock_;
  std::vector<ListRows> lists_;
  long nextId_ = 1000;
  int digest_ = 0;
  bool refuse_ = false;
  std::vector<std::u16string> commits_;
};

}  // namespace qv::gateway
