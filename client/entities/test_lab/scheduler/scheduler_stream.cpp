/*
 * Holds the one builder that Run fetches, handing it out as a shared pointer so that a swap cannot
 * destroy it mid-run.
 */
#include "client/entities/test_lab/scheduler/scheduler_stream.h"

#include <mutex>

#include "platform/locks/ranked.h"

namespace {

struct Installed {
  qv::locks::Mutex mutex{qv::locks::Rank::kLeaf, "scheduler stream builder"};
  std::shared_ptr<ISchedulerStreamBuilder> builder;
};

Installed& TheBuilder() {
  static Installed installed;
  return installed;
}

}  // namespace

void SetSchedulerStreamBuilder(std::shared_ptr<ISchedulerStreamBuilder> builder) {
  // Declared outside the locked block, so the old builder's destructor runs after the unlock.
  std::shared_ptr<ISchedulerStreamBuilder> was;
  {
    std::lock_guard lock(TheBuilder().mutex);
    was.swap(TheBuilder().builder);
    TheBuilder().builder = std::move(builder);
  }
}

std::shared_ptr<ISchedulerStreamBuilder> GetSchedulerStreamBuilder() {
  std::lock_guard lock(TheBuilder().mutex);
  return TheBuilder().builder;
}
