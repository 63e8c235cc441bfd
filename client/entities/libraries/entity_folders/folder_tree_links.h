#pragma once
// The links of the connections that reached one tree of a project (each
// asked for the tree's manager). The tree's nodes are the project's: a
// node read through a connection that has since closed, or moved on to
// another project, sends its requests through another connection still
// open on the tree's project.
//
// Its lock is a leaf: session snapshots are read under it, links are let
// go only after it is left (a link's last release may close its context).
#include <vector>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/locks/ranked.h"

namespace qv::entity_folders {

class CFolderTreeLinks {
 public:
  // Keeps the link, once per context; the first link with an open session
  // names the tree's project (its key and user). Links that no longer
  // reach the tree are dropped.
  void Remember(const CRemApiLinkXPtr& link);
  // The link to send through: `own` while it reaches the tree, else the
  // first kept link that does. When none does: `own` while its connection
  // is closed (its request then fails as the closed connection's), false
  // when it is open on another project, whose data must never be filed
  // into this tree. Kept links that no longer reach the tree are dropped.
  bool LinkFor(const CRemApiLinkXPtr& own, CRemApiLinkXPtr& link);

 private:
  // The link's session is open on the tree's project, its user known.
  bool ReachesLocked(const CRemApiLinkXPtr& link) const;
  // Moves the kept links that no longer reach the tree to `dropped`, for
  // the caller to let go after the lock.
  void PruneLocked(std::vector<CRemApiLinkXPtr>& dropped);

  qv::locks::Mutex lock_{qv::locks::Rank::kLeafOuter, "folder tree links"};
  CBstr projectKey_;
  CBstr userName_;
  std::vector<CRemApiLinkXPtr> links_;
};

}  // namespace qv::entity_folders
