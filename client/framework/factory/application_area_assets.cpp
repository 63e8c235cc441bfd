/*
 * Keeps the process's one answerer behind a lock; readers get their own shared reference, so one
 * replaced during a call lives until that call ends.
 */
#include "client/framework/factory/application_area_assets.h"

#include <mutex>

#include "platform/locks/ranked.h"

namespace {

struct AssetsSlot {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "application-area assets"};
  std::shared_ptr<IApplicationAreaAssets> installed;
};

AssetsSlot& Slot() {
  // Never deleted, so the slot can still be used while static objects are destroyed.
  static AssetsSlot* const slot = new AssetsSlot;
  return *slot;
}

}  // namespace

std::shared_ptr<IApplicationAreaAssets> ApplicationAreaAssets() {
  AssetsSlot& slot = Slot();
  const std::lock_guard guard(slot.lock);
  return slot.installed;
}

void InstallApplicationAreaAssets(std::shared_ptr<IApplicationAreaAssets> assets) {
  AssetsSlot& slot = Slot();
  const std::lock_guard guard(slot.lock);
  slot.installed = std::move(assets);
}
