#pragma once
// The server's side of a customization commit: SetProjectCustomizationData
// takes the change text of each section named in the request, makes each
// section's new DATA from it (through the section's applier, which a test
// or fixture gives; a section without one keeps its rows), keeps the new
// text under a new digest, moves the version on and answers the committed
// sections' texts and VERSION. "SetProjectCustomizationListsData" takes
// the lists' change text alone and answers {Lists: <diff text>}, the
// DIFF records (ID, OLD_ID) the lists' differ makes; it changes no
// section text, as the client does not reload the lists.
//
// Like the customization server, it answers in process (Commit,
// CommitLists) and through the gateway (Serve); the next call may be made
// to fail with a code and description.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/gateway/customization/customization_server.h"
#include "tests/gateway/lib/gateway.h"

namespace qv::gateway {

// A failure made with FailNext: the error's HRESULT and description.
struct CommitFailure {
  long long code = 0;
  std::u16string description;
};

class CustomizationCommitServer {
 public:
  // The section's new DATA from its change text.
  using Applier = std::function<std::u16string(const std::u16string& changes)>;
  // The lists' answer (DIFF records) from their change text.
  using ListsDiffer = std::function<std::u16string(const std::u16string& changes)>;

  explicit CustomizationCommitServer(CustomizationServer& sections) : sections_(sections) {}

  // Installs SetProjectCustomizationData and
  // SetProjectCustomizationListsData.
  void Serve(Gateway& gateway);

  void SetApplier(const std::u16string& section, Applier applier);
  void SetListsDiffer(ListsDiffer differ);
  void FailNext(long long code, std::u16string description);

  // The answers; a failure made with FailNext is thrown as CommitFailure.
  std::u16string Commit(const std::u16string& request);
  std::u16string CommitLists(const std::u16string& request);

  // The requests as received, in order (commits and lists commits apart).
  std::vector<std::u16string> Commits() const;
  std::vector<std::u16string> ListsCommits() const;

 private:
  void ThrowIfFailing();

  CustomizationServer& sections_;
  mutable std::mutex lock_;
  std::map<std::u16string, Applier> appliers_;
  ListsDiffer listsDiffer_;
  std::optional<CommitFailure> failNext_;
  std::vector<std::u16string> commits_;
  std::vector<std::u16string> listsCommits_;
};

}  // namespace qv::gateway
