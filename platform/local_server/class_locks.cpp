/*
 * Keeps one counted mutex per key, made on first use and erased with its last user.
 */
#include "platform/local_server/class_locks.h"

#include <mutex>

namespace qv::local_server {

ClassLocks::Held::Held(ClassLocks& locks, const std::string& key) : locks_(locks) {
  {
    std::lock_guard table(locks_.table_mutex_);
    entry_ = locks_.entries_.try_emplace(key).first;
    // Counted before waiting, so that a departing holder cannot erase the entry.
    ++entry_->second.users;
  }
  try {
    entry_->second.mutex.lock();
  } catch (...) {
    std::lock_guard table(locks_.table_mutex_);
    if (--entry_->second.users == 0) locks_.entries_.erase(entry_);
    throw;
  }
}

ClassLocks::Held::~Held() {
  // Unlocked first, since the erase destroys the mutex.
  entry_->second.mutex.unlock();
  std::lock_guard table(locks_.table_mutex_);
  if (--entry_->second.users == 0) locks_.entries_.erase(entry_);
}

}  // namespace qv::local_server
