/*
 * Holds the owner context of audit objects, posts new ones as audit events, and finds a record's
 * property factory and a property's value. The factory that makes an entity sets its context.
 * GetPropertyFactory copies that context, puts the record's own id in as the action and passes it
 * to MakeAuditFactory, so the new factory lists that action's fields.
 */
#include "client/entities/defects/audit/audit_entities.h"

#include <mutex>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/idl/entity_base.h"
#include "client/entities/defects/audit/audit_calls.h"
#include "client/entities/defects/audit/audit_factories.h"
#include "platform/errors/com_error.h"

namespace qv::audit {

CAuditEntity::CAuditEntity(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, bool property)
    : CFactoryEntity(std::move(binding)), link_(std::move(link)), property_(property) {}

void CAuditEntity::SetContext(const AuditContext& context) {
  const std::lock_guard guard(contextLock_);
  context_ = context;
}

AuditContext CAuditEntity::Context() {
  const std::lock_guard guard(contextLock_);
  return context_;
}

HRESULT CAuditEntity::LockObject(VARIANT_BOOL* changed) {
  if (changed) *changed = VARIANT_FALSE;
  return S_OK;
}

HRESULT CAuditEntity::_DoPost_(const CBstr& record, CBstr& answer, LONG) {
  answer = CBstr();
  try {
    CFrec request(record);
    request.ReadRecord();
    CallAudit(link_, property_ ? &IQvServerApi::AddAuditEventProperty : &IQvServerApi::AddAuditEvent, request);
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  }
}

HRESULT CQvBaseAuditRecord::GetPropertyFactory(IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  {
    // The lock covers only the look at the kept factory. It is let go before the factory is made,
    // because Context() and the binding take locks of their own.
    const std::lock_guard guard(factoryLock_);
    if (propertyFactory_) {
      *factory = propertyFactory_.get();
      (*factory)->AddRef();
      return S_OK;
    }
  }
  AuditContext context = Context();
  context.actionId = CExtensibleID::GetIdFromText(GetKeyText());
  CComPtr<IDispatch> made;
  const HRESULT hr = MakeAuditFactory(true, Link(), context, &made);
  if (FAILED(hr)) return hr;
  // A factory that lost the race is released when the function returns, after the locked block has
  // ended.
  CComPtr<IDispatch> unused;
  {
    const std::lock_guard guard(factoryLock_);
    // Two threads may have made one at once: the first kept is everyone's.
    if (propertyFactory_) {
      unused = made;
    } else {
      propertyFactory_ = made;
    }
    *factory = propertyFactory_.get();
    (*factory)->AddRef();
  }
  return S_OK;
}

namespace {

// A number counts as a value even when it is 0; empty, null and zero-length text do not.
bool HoldsValue(const VARIANT& value) {
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return false;
  return value.vt != VT_BSTR || (value.bstrVal && value.bstrVal[0] != 0);
}

}  // namespace

HRESULT CQvBaseAuditProperty::ResolveValue(bool newValue, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  const char16_t* const columns[2][3] = {{u"AP_OLD_VALUE", u"AP_OLD_LONG_VALUE", u"AP_OLD_DATE_VALUE"},
                                         {u"AP_NEW_VALUE", u"AP_NEW_LONG_VALUE", u"AP_NEW_DATE_VALUE"}};
  // With AP_OLD_VALUE an empty text and AP_OLD_LONG_VALUE 5, the first pass rejects the text and
  // the second returns 5. The date column comes last and is returned as it is, even when empty.
  for (int i = 0; i < 3; ++i) {
    VariantClear(value);
    const HRESULT hr = get_Field(CBstr(columns[newValue ? 1 : 0][i]), value, nullptr);
    if (FAILED(hr)) return hr;
    if (i == 2 || HoldsValue(*value)) return hr;
  }
  return S_OK;
}

}  // namespace qv::audit
