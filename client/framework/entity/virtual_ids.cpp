/*
 * Hands out negative ids, counting down separately for each type code under one lock.
 */
#include "client/framework/entity/virtual_ids.h"

#include <map>
#include <mutex>
#include "platform/locks/ranked.h"

LONG NextVirtualId(LONG typeCode) {
  // Function-local: the module's load-time constructors may run first.
  static qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "virtual entity ids"};
  static std::map<LONG, LONG> next;
  const std::lock_guard guard(lock);
  // emplace leaves an existing counter alone, so a type's first call returns -10 and its second
  // -11.
  const auto [at, added] = next.emplace(typeCode, -10);
  return at->second--;
}
