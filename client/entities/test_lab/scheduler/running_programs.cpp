/*
 * Keeps started controller programs until they have ended: each call lets its program run, takes
 * out those that have ended and adds the new one. An ended one stays until the next call.
 */
#include "client/entities/test_lab/scheduler/running_programs.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/locks/ranked.h"

namespace qv::test_lab {
namespace {

using Program = std::unique_ptr<qv::local_server::LaunchedProgram>;

struct Kept {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "controller programs let run"};
  std::vector<Program> programs;  // under lock
};

Kept& Programs() {
  static Kept kept;
  return kept;
}

}  // namespace

void KeepRunning(Program program) {
  if (!program) return;
  program->LetRun();
  std::vector<Program> ended;
  Kept& kept = Programs();
  {
    const std::lock_guard guard(kept.lock);
    for (Program& each : kept.programs) {
      if (each->Ended()) ended.push_back(std::move(each));
    }
    // The moved-out entries are now null, and only those go.
    std::erase(kept.programs, nullptr);
    kept.programs.push_back(std::move(program));
  }
}

}  // namespace qv::test_lab
