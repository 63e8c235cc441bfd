// The automation object of an item: a new one on every call, over the
// entity the factory found or made, so that two callers of one key hold
// two objects that share one entity (and its lock).
#include <utility>

#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/factory_template/factory_item.h"
#include "client/framework/factory_template/factory_template_core.h"

HRESULT CFactoryTemplateCore::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  const CLogRecord trace = WrapperTrace("CreateItemCOMWrapper", this);
  // The entity is this call's own reference: whatever way the call ends,
  // it goes with the argument, and only the wrapper keeps one.
  if (!item) return E_POINTER;
  *item = nullptr;
  CRemApiLinkXPtr link;
  {
    const ScopedLock guard(this);
    link = link_;
  }
  return CreateFactoryItem(row_, link, entity, item);
}
