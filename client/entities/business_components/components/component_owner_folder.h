#pragma once
// The folder that owns the items of a component factory or a component
// folder factory (-1: none). Both keep it alike: set when the factory is
// initialized (under the factory's lock), read by the requests without
// that lock, and named as OWNER_ID in the lists they send. A leaf lock of
// its own guards it; each factory names that lock.
#include <mutex>

#include "client/core/records/frec.h"
#include "platform/automation/hresult.h"
#include "platform/locks/ranked.h"

class CComponentOwnerFolder {
 public:
  explicit CComponentOwnerFolder(const char* lockName) : lock_{qv::locks::Rank::kLeaf, lockName} {}

  void Set(LONG folder) {
    const std::lock_guard guard(lock_);
    folder_ = folder;
  }
  LONG Get() {
    const std::lock_guard guard(lock_);
    return folder_;
  }
  // A list request names the owner folder when the factory has one.
  void AddTo(CFrec& request) {
    const LONG folder = Get();
    if (folder != -1) request.AddLong(u"OWNER_ID", folder);
  }

 private:
  qv::locks::Mutex lock_;
  LONG folder_ = -1;
};
