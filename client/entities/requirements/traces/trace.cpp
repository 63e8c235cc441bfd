/*
 * Gives automation clients the two requirements of a trace and lets them set the traced one, by
 * passing each call to the entity behind the wrapper. The local functions make, wrap and attach a
 * trace item, and InstallTraceItems registers them together as one table.
 */
#include "client/entities/requirements/traces/trace.h"

#include <new>

#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/link_factories/item_classes.h"

HRESULT CTraceEntity::get_FromReq(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_FromReq", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetRequirement(CBstr(u"RT_FROM_REQ_ID"), pVal);
}

HRESULT CTraceEntity::get_ToReq(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_ToReq", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetRequirement(CBstr(u"RT_TO_REQ_ID"), pVal);
}

HRESULT CTraceEntity::put_TracedReq(IDispatch* newVal) {
  const CLogRecord trace = WrapperTrace("put_TracedReq", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutTracedRequirement(newVal, AutomationObject());
}

namespace {

HRESULT MakeTrace(const std::shared_ptr<CItemBinding>& binding, const CRemApiLinkXPtr& link,
                  RefPtr<ICachedEntity>& item) {
  // Running out of memory becomes a result code here, and item keeps what it held.
  try {
    item = RefPtr<ICachedEntity>(new SharedEntityRef(std::make_shared<CQvTraceEntity>(binding, link)));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT WrapTrace(CFactoryTemplateCore& factory, const std::shared_ptr<CQvBaseField>& entity, IDispatch** item) {
  return WrapItemAs<CTraceEntity>(factory, entity, item);
}

HRESULT AttachTrace(CQvBaseField& item, const CBstr& ownerKey, const VARIANT& direction) {
  CQvTraceEntity* trace = TraceOf(&item);
  // An item that is not a trace is left alone and counts as success.
  if (!trace) return S_OK;
  // Only a VT_I4 direction is read; one of another kind counts as 0, traced from.
  return trace->Attach(ownerKey, direction.vt == VT_I4 ? direction.lVal : 0);
}

// The table has static storage, so the registered pointer stays valid after InstallTraceItems
// returns.
constexpr LinkItemClass kTraces{&MakeTrace, &WrapTrace, &AttachTrace};

}  // namespace

void InstallTraceItems() { SetTraceItemClass(&kTraces); }
void UninstallTraceItems() { SetTraceItemClass(nullptr); }
