// The automation object of an item: a new one on every call, over the
// entity the factory found or made, so that two callers of one key hold
// two objects that share one entity (and its lock).
#include <new>
#include <utility>

#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/factory_template/factory_item.h"
#include "client/framework/factory_template/factory_template_core.h"

namespace {

HRESULT WrapItem(CFactoryTemplateCore& factory, const FactoryClass& row, const CRemApiLinkXPtr& link,
                 const std::shared_ptr<CQvBaseField>& entity, IDispatch** item) {
  const CLogRecord trace = WrapperTrace("CreateItemCOMWrapper", &factory);
  if (!item) return E_POINTER;
  *item = nullptr;
  return CreateFactoryItem(row, link, entity, item);
}

}  // namespace

HRESULT CFactoryTemplateCore::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  // The entity is this call's own reference: whatever way the call ends,
  // it goes with the argument, and only a wrapper handed out keeps one.
  CRemApiLinkXPtr link;
  {
    const ScopedLock guard(this);
    link = link_;
  }
  try {
    return WrapItem(*this, row_, link, entity, item);
  } catch (const std::bad_alloc&) {
    // The trace record allocates too; running out of memory there is the
    // same failure as for the object itself, not an exception for the
    // caller's COM boundary. Nothing was handed out.
    if (item) *item = nullptr;
    return E_OUTOFMEMORY;
  }
}
