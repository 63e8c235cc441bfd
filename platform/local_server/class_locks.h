#pragma once
// The activations of one class are taken one at a time, so that two threads
// asking for the same class start one program. An activation may wait on
// its class's server up to the start limit; it holds only its own class
// meanwhile, so activations of other classes go on.
//
//   ClassLocks locks;
//   const ClassLocks::Held held(locks, socket_path);  // until the end of the scope
#include <map>
#include <string>

#include "platform/locks/ranked.h"

namespace qv::local_server {

class ClassLocks {
  struct Entry {
    qv::locks::Mutex mutex{qv::locks::Rank::kLeafOuter, "local server activation"};  // outermost of this layer
    int users = 0;  // activations holding or waiting for the entry
  };
  using Entries = std::map<std::string, Entry>;

 public:
  ClassLocks() = default;
  ClassLocks(const ClassLocks&) = delete;
  ClassLocks& operator=(const ClassLocks&) = delete;

  // Holds the class named by `key` while it lives.
  class Held {
   public:
    Held(ClassLocks& locks, const std::string& key);
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    ClassLocks& locks_;
    Entries::iterator entry_;
  };

 private:
  // Taken only to find, make or drop an entry, never while waiting for a
  // class: an entry goes with its last user.
  qv::locks::Mutex table_mutex_{qv::locks::Rank::kLeaf, "local server activation classes"};
  Entries entries_;
};

}  // namespace qv::local_server
