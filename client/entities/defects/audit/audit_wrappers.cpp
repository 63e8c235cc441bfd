/*
 * Implements the wrapper members that do more than read one column: they trace the call, check and
 * clear the out value, then pass the work to the inner entity, or return kNotAttached without one.
 */
#include "client/entities/defects/audit/audit_wrappers.h"

namespace {

// S_FALSE is COM's plain "no" to this question, not a failure. The list holds the interfaces
// common to both wrappers, and own adds the one that differs.
HRESULT Supports(REFIID riid, const IID& own) {
  static const IID* const kFaces[] = {&IBaseField::kIid,  &IBaseField2::kIid, &IBaseField3::kIid,
                                      &IBaseField4::kIid, &_IBaseField::kIid, &IObjectLockingSupport::kIid};
  if (riid == own) return S_OK;
  for (const IID* face : kFaces) {
    if (riid == *face) return S_OK;
  }
  return S_FALSE;
}

}  // namespace

HRESULT CAuditRecord::get_AuditPropertyFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_AuditPropertyFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetPropertyFactory(pVal);
}

HRESULT CAuditRecord::InterfaceSupportsErrorInfo(REFIID riid) { return Supports(riid, IAuditRecord::kIid); }

HRESULT CAuditProperty::ValueOf(const char* member, bool newValue, VARIANT* value) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!value) return E_POINTER;
  VariantInit(value);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->ResolveValue(newValue, value);
}

HRESULT CAuditProperty::InterfaceSupportsErrorInfo(REFIID riid) { return Supports(riid, IAuditProperty::kIid); }
