/*
 * Keeps the one installed parameter part under a lock and hands out shared references, so a
 * caller's part stays alive even when it is replaced meanwhile.
 */
#include "client/entities/test_plan/design_steps/design_step_parts.h"

#include <mutex>
#include <utility>

#include "platform/locks/ranked.h"

namespace {

// A leaf: only the pointer is read or replaced under it.
qv::locks::Mutex g_partLock{qv::locks::Rank::kLeaf, "design step parameter part"};
std::shared_ptr<IDesignStepParameterPart> g_part;

}  // namespace

void SetDesignStepParameterPart(std::shared_ptr<IDesignStepParameterPart> part) {
  // Declared outside the locked block, so an old part losing its last reference is destroyed after
  // the lock is let go.
  std::shared_ptr<IDesignStepParameterPart> previous;
  {
    const std::lock_guard lock(g_partLock);
    previous = std::exchange(g_part, std::move(part));
  }
}

std::shared_ptr<IDesignStepParameterPart> DesignStepParameterPart() {
  const std::lock_guard lock(g_partLock);
  return g_part;
}
