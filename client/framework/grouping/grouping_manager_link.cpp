#include "client/framework/grouping/grouping_manager_link.h"

#include "client/framework/grouping/grouping_manager.h"
#include "platform/locks/ranked.h"

CComPtr<IGroupingManager> GroupingManagerLink::Manager() {
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  CComPtr<IGroupingManager> manager;
  // The manager detaches under this lock before its memory goes, so it is
  // still there to be asked; a count already at zero means it is going.
  if (manager_ && manager_->TryAddRef()) manager.Attach(manager_);
  return manager;
}

void GroupingManagerLink::Detach() {
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  manager_ = nullptr;
}
