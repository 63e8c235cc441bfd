/*
 * Keeps the one reference to the UI context behind a lock; callers get their own shared copy, so a
 * context replaced meanwhile lives on until they let go of it.
 */
#include "shared/ui/context/global_context.h"

#include <mutex>

#include "platform/system/debug_output.h"
#include "platform/locks/ranked.h"

namespace qv::ui {
namespace {

struct ContextReference {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "global UI context"};
  std::shared_ptr<IUIGlobalNBContext> context;
};

ContextReference& Reference() {
  static ContextReference reference;
  return reference;
}

}  // namespace

std::shared_ptr<IUIGlobalNBContext> GetGlobalNBContext() {
  std::shared_ptr<IUIGlobalNBContext> context;
  {
    std::lock_guard guard(Reference().lock);
    context = Reference().context;
  }
  if (!context) OutputDebugStringA("Warning: global NB context is not initialized!");
  return context;
}

std::shared_ptr<IUIGlobalNBContext> SetGlobalNBContext(std::shared_ptr<IUIGlobalNBContext> context) {
  // After the swap the parameter holds the old context, and returning it leaves its release to the
  // caller, outside the lock.
  std::lock_guard guard(Reference().lock);
  Reference().context.swap(context);
  return context;
}

void CommitActiveEdit(QWidget* form) {
  if (auto context = GetGlobalNBContext()) context->ExitActiveControl(form);
}

}  // namespace qv::ui
