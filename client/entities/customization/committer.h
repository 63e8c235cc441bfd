#pragma once
// The commits of the customization's automation object (Commit,
// CommitListsWithoutReload) are the commit library's: it installs its
// committer from a load-time constructor of its own, and test programs
// install it themselves. Without one the commits are not implemented.
#include <functional>
#include <memory>

#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

namespace qv::customization {

class CCustomization;

// What a commit is given: the customization, who commits, and the
// questions it puts to the connection and the project store.
struct CommitCall {
  CCustomization& core;
  // The session's user and the mask of the user's groups; empty without a
  // session.
  CBstr userName;
  CBstr userGroups;
  // Whether the connection's action permission gives the user the action
  // in full. Asked with no customization lock held.
  std::function<bool(const CBstr& action)> isActionAllowed;
  // Makes the project store forget its field metadata, so that it is made
  // again from the committed fields. Called with no lock held.
  std::function<void()> fieldsCommitted;
};

class ICustomizationCommitter {
 public:
  virtual ~ICustomizationCommitter() = default;
  virtual HRESULT Commit(const CommitCall& call) = 0;
  virtual HRESULT CommitLists(const CommitCall& call) = 0;
};

// Replaces the committer; null removes it.
void InstallCommitter(std::shared_ptr<ICustomizationCommitter> committer);
std::shared_ptr<ICustomizationCommitter> InstalledCommitter();

}  // namespace qv::customization
