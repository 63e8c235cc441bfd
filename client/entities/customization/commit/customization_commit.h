#pragma once
// The customization's commits.
//
// Commit: lets a running load finish, works out the user's rights, then
// with the background sections' gates and the customization's lock held
// asks every section for its change text in a fixed order; a section with
// changes the user may not make refuses the whole commit (1300) before
// anything is sent, and the risk-based testing set-up is validated on
// every commit (1682 when it may not be committed). The texts go out in
// one SetProjectCustomizationData with no lock held; its answer is
// applied to every section, rewriting their cache files and taking the
// answer's VERSION, and the project store then makes its field metadata
// again from the committed fields. A server failure is 7204 with the
// server's description.
//
// CommitLists: the lists' change text alone, through the generic call
// "SetProjectCustomizationListsData"; the answer only gives new list items
// their server identifiers (the lists are not reloaded).
#include "client/entities/customization/committer.h"

namespace qv::customization {

class CCustomizationCommitter final : public ICustomizationCommitter {
 public:
  HRESULT Commit(const CommitCall& call) override;
  HRESULT CommitLists(const CommitCall& call) override;
};

// Installs the committer over the one the process has now.
void InstallCustomizationCommitter();

// The longest a commit waits for a running load.
inline constexpr DWORD kCommitLoadWaitMs = 60000;

}  // namespace qv::customization
