/*
 * Keeps one process-wide coverage part behind a lock; the getter hands out a shared pointer, so a
 * caller's part stays alive even if another replaces it meanwhile.
 */
#include "client/entities/test_lab/test_instances/test_instance_parts.h"

#include <mutex>
#include <utility>

#include "platform/locks/ranked.h"

namespace {

// A leaf: only the pointer is read or replaced under it.
qv::locks::Mutex g_partLock{qv::locks::Rank::kLeaf, "test instance coverage part"};
std::shared_ptr<ITestInstanceCoveragePart> g_part;

}  // namespace

void SetTestInstanceCoveragePart(std::shared_ptr<ITestInstanceCoveragePart> part) {
  // Declared outside the locked block so that the old part's destructor runs after the lock is
  // released.
  std::shared_ptr<ITestInstanceCoveragePart> previous;
  {
    const std::lock_guard lock(g_partLock);
    previous = std::exchange(g_part, std::move(part));
  }
}

std::shared_ptr<ITestInstanceCoveragePart> TestInstanceCoveragePart() {
  const std::lock_guard lock(g_partLock);
  return g_part;
}
