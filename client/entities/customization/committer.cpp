/*
 * Keeps the process's one committer in a function-local static behind a leaf-rank mutex. Callers
 * get a shared pointer of their own, so a commit under way keeps its committer alive even when
 * another is installed meanwhile.
 */
#include "client/entities/customization/committer.h"

#include <mutex>
#include <utility>

#include "platform/locks/ranked.h"

namespace qv::customization {
namespace {

struct Installed {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "customization committer"};
  std::shared_ptr<ICustomizationCommitter> committer;
};

Installed& Slot() {
  static Installed installed;
  return installed;
}

}  // namespace

void InstallCommitter(std::shared_ptr<ICustomizationCommitter> committer) {
  Installed& slot = Slot();
  // Declared before the guard, so the old committer is released only after the lock is given back.
  std::shared_ptr<ICustomizationCommitter> replaced;
  const std::lock_guard guard(slot.lock);
  replaced = std::exchange(slot.committer, std::move(committer));
}

std::shared_ptr<ICustomizationCommitter> InstalledCommitter() {
  Installed& slot = Slot();
  const std::lock_guard guard(slot.lock);
  return slot.committer;
}

}  // namespace qv::customization
