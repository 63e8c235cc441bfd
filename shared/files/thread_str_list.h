#pragma once
// A string list shared between threads: Add and Clear lock for their own
// work; LockList hands out the list under the lock until UnlockList.
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/critical_section.h"
#include "platform/locks/ranked.h"

namespace qv::shared {

class TThreadStrList {
 public:
  TThreadStrList() = default;
  TThreadStrList(const TThreadStrList&) = delete;
  TThreadStrList& operator=(const TThreadStrList&) = delete;

  void Add(std::string_view text) {
    qv::sys::CriticalSectionLock hold(lock_);
    list_.emplace_back(text);
  }
  void Clear() {
    qv::sys::CriticalSectionLock hold(lock_);
    list_.clear();
  }
  std::vector<std::string>& LockList() {
    lock_.Enter();
    return list_;
  }
  void UnlockList() { lock_.Leave(); }

 private:
  qv::locks::CriticalSection lock_{qv::locks::Rank::kLeaf, "thread string list"};
  std::vector<std::string> list_;
};

}  // namespace qv::shared
