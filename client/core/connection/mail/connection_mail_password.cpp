/*
 * Changes a user's password through late-bound calls on the customization object. One HRESULT
 * carries the first failure through the locked steps: later steps are skipped, while both argument
 * VARIANTs are still cleared and the unlock still runs.
 */
#include "client/core/connection/mail/connection_mail_password.h"

#include "client/core/connection/services/connection_services_calls.h"
#include "client/core/values/late_calls.h"
#include "platform/com/com_ptr.h"

namespace {

// The VARIANT owns the string allocated here, so the caller has to release it with VariantClear.
VARIANT TextVariant(const CBstr& text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = text.AllocSysString();
  return value;
}

}  // namespace

HRESULT SetUserPasswordInCustomization(IDispatch* customization, const CBstr& userName, const CBstr& newPassword,
                                       bool* committed) {
  *committed = false;
  if (!customization) return E_POINTER;
  HRESULT hr = LateCall(customization, u"Load");
  if (SUCCEEDED(hr)) hr = LateCall(customization, u"LockObject");
  // Returning here skips the unlock, because a failed Load or LockObject leaves no lock to give
  // back.
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> users;
  CComPtr<IDispatch> user;
  hr = LateObject(customization, u"Users", {}, &users);
  VARIANT name = TextVariant(userName);
  if (SUCCEEDED(hr)) hr = LateObject(users.get(), u"User", std::span<const VARIANT>(&name, 1), &user);
  VariantClear(&name);
  VARIANT password = TextVariant(newPassword);
  if (SUCCEEDED(hr)) hr = LatePut(user.get(), u"Password", password);
  VariantClear(&password);
  if (SUCCEEDED(hr)) hr = LateCall(customization, u"Commit");
  // The lock is the server's; it must not outlive the change, failed or not.
  const HRESULT unlocked = LateCall(customization, u"UnLockObject");
  if (FAILED(hr)) return hr;
  *committed = true;
  return unlocked;
}
