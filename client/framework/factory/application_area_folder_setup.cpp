/*
 * Holds the process's one folder set-up answerer under a lock and hands out shared references, so
 * a caller's copy outlives its replacement.
 */
#include "client/framework/factory/application_area_folder_setup.h"

#include <mutex>

#include "platform/locks/ranked.h"

namespace {

struct SetupSlot {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "application-area folder set-up"};
  std::shared_ptr<IApplicationAreaFolderSetup> installed;
};

SetupSlot& Slot() {
  // Made on first use, so installing works whatever the order of static initialisation.
  static SetupSlot slot;
  return slot;
}

}  // namespace

std::shared_ptr<IApplicationAreaFolderSetup> ApplicationAreaFolderSetup() {
  SetupSlot& slot = Slot();
  const std::lock_guard guard(slot.lock);
  return slot.installed;
}

void InstallApplicationAreaFolderSetup(std::shared_ptr<IApplicationAreaFolderSetup> setup) {
  SetupSlot& slot = Slot();
  const std::lock_guard guard(slot.lock);
  slot.installed = std::move(setup);
}
