/*
 * Answers permission questions by making a short-lived CActionPermission over the link and asking
 * it directly. It is initialized without an owner or a connection object. The action check passes
 * the session's own user name as target, so the user counts as the owner; the field check hands
 * over table and field names. Both start from a refusal, so a failure leaves enabled false.
 */
#include "client/core/permissions/user_action.h"

#include "client/core/link/user_session.h"
#include "client/core/permissions/action_permission.h"
#include "platform/com/com_ptr.h"

HRESULT IsUserActionEnabled(const CRemApiLinkXPtr& link, const CBstr& name, bool& enabled) {
  enabled = false;
  if (name.IsEmpty()) {
    enabled = true;
    return S_OK;
  }
  const auto session = UserSessionOf(link);
  if (!session) return E_UNEXPECTED;
  CComObject<CActionPermission>* object = nullptr;
  HRESULT hr = CComObject<CActionPermission>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  // Holds the reference that keeps object alive and frees it on every return.
  CComPtr<IActionPermission2> held(static_cast<IActionPermission2*>(object));
  object->Initialize(link, nullptr, nullptr);
  VARIANT identity;
  VariantInit(&identity);
  name.CopyToVariant(&identity);
  VARIANT user;
  VariantInit(&user);
  CBstr(session->UserName()).CopyToVariant(&user);
  VARIANT_BOOL answer = VARIANT_FALSE;
  hr = held->get_ActionEnabled(identity, user, &answer);
  VariantClear(&identity);
  VariantClear(&user);
  if (FAILED(hr)) return hr;
  enabled = answer != VARIANT_FALSE;
  return S_OK;
}

HRESULT IsFieldChangeEnabled(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& field, bool& enabled) {
  enabled = false;
  CComObject<CActionPermission>* object = nullptr;
  const HRESULT hr = CComObject<CActionPermission>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  CComPtr<IActionPermission2> held(static_cast<IActionPermission2*>(object));
  object->Initialize(link, nullptr, nullptr);
  // Called through the class pointer because the method belongs to the class, not to the
  // interface.
  return object->CanModifyFieldNotOwnerOnly(table, field, &enabled);
}
