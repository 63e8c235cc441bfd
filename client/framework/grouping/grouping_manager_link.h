#pragma once
// How grouping items reach their manager without keeping it alive: the
// manager holds its groups, so a strong reference back would keep both
// for ever. The manager detaches the link as it goes; an item asking after
// that gets no manager.
#include <mutex>

#include "client/idl/grouping.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

class CGroupingManager;

class GroupingManagerLink {
 public:
  explicit GroupingManagerLink(CGroupingManager* manager) : manager_(manager) {}

  // A reference to the manager, or none once its last reference is gone.
  CComPtr<IGroupingManager> Manager();
  void Detach();

 private:
  qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "grouping manager link"};
  CGroupingManager* manager_;
};
