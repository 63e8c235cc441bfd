/*
 * Holds one notification rule's values, hands them out, and sends its two flags to the server on
 * request. A put checks the user's grant and changes only the local copy; Post checks the grant
 * again and writes the request from that copy. Exceptions in these members end in one handler that
 * turns them into error results, so none reaches the automation caller from there.
 */
#include "client/entities/defects/rules/rule.h"

#include <memory>

#include "client/core/errors/global_errors.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/entities/customization/permissions/customization_permissions.h"
#include "client/entities/defects/alerts/alert_calls.h"
#include "platform/errors/com_error.h"

namespace qv::rules {
namespace {

constexpr LONG kNoPermission = 1300;
constexpr UINT kNoPermissionText = 362;

}  // namespace

HRESULT CRule::Create(const RuleValues& values, const CRemApiLinkXPtr& link, IDispatch** rule) {
  if (!rule) return E_POINTER;
  *rule = nullptr;
  CComObject<CRule>* made = nullptr;
  const HRESULT hr = CComObject<CRule>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // This reference keeps the new object alive while it is filled. QueryInterface adds the caller's
  // own; if that fails, the object goes away with this one.
  CComPtr<CComObject<CRule>> held(made);
  held->link_ = link;
  held->values_ = values;
  return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(rule));
}

// Call this only inside a catch block: the bare throw raises the current exception again to sort
// it by type, and with none active the program would terminate.
HRESULT CRule::FailCaught() const {
  try {
    throw;
  } catch (const qv::ComError& error) {
    // The server's own failure is handed on as it came.
    return Global::MakeQvError(error, CLSID_Rule, IID_IRule2);
  } catch (...) {
    return Global::MakeQvError(5000, 140u, CLSID_Rule, IID_IRule2);
  }
}

// The modify grant of RULES for the user's groups, as the project's
// permissions read it (no pass for administrators).
HRESULT CRule::CheckModifyGranted() const {
  RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
  std::shared_ptr<ICustomizationPermissions> permissions;
  CBstr mask;
  if (CRemApiContext* context = link_.Context(); context && context->userSession) {
    mask = context->userSession.Get()->Group();
  }
  // Refusal is the default. A project that is not found, permissions that cannot be had, or a
  // checker of another class each leave this false, and the caller gets error 1300.
  bool granted = false;
  if (SUCCEEDED(FindProjectDataOfSession(link_, project)) && project &&
      SUCCEEDED(project->GetPermissions(link_, permissions))) {
    // The grant check is a member of the concrete class, so the interface pointer is cast down;
    // another implementation gives null, which counts as not granted.
    const auto checker = std::dynamic_pointer_cast<qv::customization::CCustomizationPermissions>(permissions);
    granted = checker && checker->IsModifyItemGranted(CBstr(u"RULES"), mask);
  }
  return granted ? S_OK : Global::MakeQvError(kNoPermission, kNoPermissionText, CLSID_Rule, IID_IRule2);
}

HRESULT CRule::get_ID(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = values_.id;
  return S_OK;
}

HRESULT CRule::get_IsActive(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = values_.isActive != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CRule::get_ToMail(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = values_.toMail != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CRule::put_IsActive(VARIANT_BOOL newVal) { return Put(&RuleValues::isActive, newVal); }

HRESULT CRule::put_ToMail(VARIANT_BOOL newVal) { return Put(&RuleValues::toMail, newVal); }

// The member pointer lets both flags share one path. The grant comes first, so a refused put
// leaves the value and changed_ alone. Putting the value already held still marks the rule as
// changed.
HRESULT CRule::Put(VARIANT_BOOL RuleValues::*flag, VARIANT_BOOL value) {
  try {
    if (const HRESULT hr = CheckModifyGranted(); FAILED(hr)) return hr;
    // The value is kept as given and evened out on reading: a put of 1 is stored as 1, but the
    // getter returns VARIANT_TRUE, which is -1.
    values_.*flag = value;
    changed_ = true;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CRule::get_Description(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = values_.description.AllocSysString();
  return S_OK;
}

HRESULT CRule::get_Recipient(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = values_.recipient.AllocSysString();
  return S_OK;
}

HRESULT CRule::Post() {
  try {
    // The grant is checked before changed_, so a user without it gets the error even when there is
    // nothing to send.
    if (const HRESULT hr = CheckModifyGranted(); FAILED(hr)) return hr;
    if (!changed_) return S_OK;
    CFrec request;
    request.AddLong(u"RL_ID", values_.id);
    // Both flags go out whichever was put, so the one left alone is sent with the value this
    // object holds, which dates from loading.
    request.Add(u"RL_IS_ACTIVE", values_.isActive != 0 ? u"Y" : u"N");
    request.Add(u"RL_TO_MAIL", values_.toMail != 0 ? u"Y" : u"N");
    qv::alerts::AlertCall(link_, &IQvServerApi4::PostRule, request.WriteText());
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

}  // namespace qv::rules
