/*
 * Keeps the two optional parts of a test in one holder, where a subsystem puts its part and the
 * test's code picks it up. Setters and getters share one lock, and a getter hands out its own
 * shared reference, so a part replaced meanwhile lives on until its user is done.
 */
#include "client/entities/test_plan/tests/test_parts.h"

#include <mutex>
#include <utility>

#include "platform/locks/ranked.h"

namespace {

struct Installed {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "test parts"};
  std::shared_ptr<ITestCoveragePart> coverage;
  std::shared_ptr<ITestBusinessProcessPart> businessProcess;
};

// Function-local: a module's load-time constructors may install a part
// before namespace-scope objects are built.
Installed& Slot() {
  // Left undeleted, so a late call during shutdown still finds the lock.
  static Installed* const slot = new Installed;
  return *slot;
}

}  // namespace

void SetTestCoveragePart(std::shared_ptr<ITestCoveragePart> part) {
  Installed& slot = Slot();
  const std::lock_guard guard(slot.lock);
  slot.coverage = std::move(part);
}

std::shared_ptr<ITestCoveragePart> TestCoveragePart() {
  Installed& slot = Slot();
  const std::lock_guard guard(slot.lock);
  return slot.coverage;
}

void SetTestBusinessProcessPart(std::shared_ptr<ITestBusinessProcessPart> part) {
  Installed& slot = Slot();
  const std::lock_guard guard(slot.lock);
  slot.businessProcess = std::move(part);
}

std::shared_ptr<ITestBusinessProcessPart> TestBusinessProcessPart() {
  Installed& slot = Slot();
  const std::lock_guard guard(slot.lock);
  return slot.businessProcess;
}
