/*
 * Keeps the links that can still serve one tree and picks one for a node's request. Remember takes
 * the tree's project and user from a session and adds links; LinkFor chooses among them. Both
 * judge a link by its session as it is now, since a connection can close or change project after
 * its link was kept.
 */
#include "client/entities/libraries/entity_folders/folder_tree_links.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "client/core/link/user_session.h"
#include "platform/text/case.h"

namespace qv::entity_folders {

bool CFolderTreeLinks::ReachesLocked(const CRemApiLinkXPtr& link) const {
  const std::shared_ptr<CQvUserSession> session = UserSessionOf(link);
  if (!session || session->UserName().IsEmpty()) return false;
  // No project named yet: no link has reached the tree, any open one is
  // as good as the node's own.
  if (projectKey_.IsEmpty()) return true;
  // Both must match, in any case: for a tree with key P1 and user ann, a session on p1 as ANN
  // reaches it, one on P1 as bob does not.
  return text::CompareNoCase(session->ProjectKey().View(), projectKey_.View()) == 0 &&
         text::CompareNoCase(session->UserName().View(), userName_.View()) == 0;
}

void CFolderTreeLinks::PruneLocked(std::vector<CRemApiLinkXPtr>& dropped) {
  const auto gone = std::stable_partition(links_.begin(), links_.end(),
                                          [this](const CRemApiLinkXPtr& kept) { return ReachesLocked(kept); });
  // Erasing alone would release the links under the lock; moved out, they live on in the caller's
  // vector.
  std::move(gone, links_.end(), std::back_inserter(dropped));
  links_.erase(gone, links_.end());
}

void CFolderTreeLinks::Remember(const CRemApiLinkXPtr& link) {
  // Declared ahead of the guard, so it is destroyed after the unlock.
  std::vector<CRemApiLinkXPtr> dropped;
  const std::lock_guard guard(lock_);
  if (projectKey_.IsEmpty()) {
    if (const std::shared_ptr<CQvUserSession> session = UserSessionOf(link)) {
      projectKey_ = session->ProjectKey();
      userName_ = session->UserName();
    }
  }
  PruneLocked(dropped);
  const bool known = std::any_of(links_.begin(), links_.end(),
                                 [&link](const CRemApiLinkXPtr& kept) { return kept.Context() == link.Context(); });
  if (!known && ReachesLocked(link)) links_.push_back(link);
}

bool CFolderTreeLinks::LinkFor(const CRemApiLinkXPtr& own, CRemApiLinkXPtr& link) {
  std::vector<CRemApiLinkXPtr> dropped;
  const std::lock_guard guard(lock_);
  if (ReachesLocked(own)) {
    link = own;
    return true;
  }
  PruneLocked(dropped);
  if (!links_.empty()) {
    // Pruning keeps the order, so this is the longest-kept link that still reaches the tree.
    link = links_.front();
    return true;
  }
  const std::shared_ptr<CQvUserSession> session = UserSessionOf(own);
  if (session && !session->UserName().IsEmpty()) return false;
  link = own;
  return true;
}

}  // namespace qv::entity_folders
