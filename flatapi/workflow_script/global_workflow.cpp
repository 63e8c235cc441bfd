/*
 * Brings a script host's class table up once and takes it down after the kept objects, with
 * initialized_ turning a repeated call of either step into a no-op.
 */
#include "flatapi/workflow_script/global_workflow.h"

#include <pthread.h>

#include <cstdint>

#include "flatapi/workflow_script/script_registration.h"
#include "shared/ui/form/utilities.h"

namespace qv::flatapi {
namespace {

unsigned long ThreadId() {
  return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(reinterpret_cast<void*>(pthread_self())) &
                                    0xFFFFFFFFu);
}

}  // namespace

void TGlobalWorkflow::Initialize() {
  if (initialized_) return;
  RegisterWorkflowScriptClasses(host_);
  // Set only once registration has returned, so a throw leaves Finalize with nothing to do.
  initialized_ = true;
  qv::ui::DebugOutFmt("TGlobalWorkflow initialization. ThreadID = $%.8x", {ThreadId()});
}

void TGlobalWorkflow::Finalize() {
  if (!initialized_) return;
  qv::ui::DebugOutFmt("TGlobalWorkflow finalization. ThreadID = $%.8x\n", {ThreadId()});
  while (!objects_.empty()) objects_.pop_back();
  qv::ui::DebugOutFmt("TGlobalWorkflow finalized. ThreadID = $%.8x\n", {ThreadId()});
  // Cleared after the objects are freed, so their destructors still find the classes registered.
  host_.Clear();
  initialized_ = false;
}

}  // namespace qv::flatapi
