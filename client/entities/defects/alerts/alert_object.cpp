/*
 * Serves one alert to automation from a copied list entry. The getters answer from that copy
 * without a server call, while put_Unread posts to the server first and then brings the copy, the
 * project's kept manager and the entity into line. Exceptions caught in the methods become
 * HRESULTs through FailCaught.
 */
#include "client/entities/defects/alerts/alert_object.h"

#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/entities/defects/alerts/alert_calls.h"
#include "platform/errors/com_error.h"

namespace qv::alerts {
namespace {

// The event an entity's open object receives with a changed alert.
constexpr LONG kAlertChangedEvent = 21;

}  // namespace

HRESULT CAlert::Create(const AlertItem& item, const CRemApiLinkXPtr& link, IDispatch** alert) {
  if (!alert) return E_POINTER;
  *alert = nullptr;
  CComObject<CAlert>* made = nullptr;
  HRESULT hr = CComObject<CAlert>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // Holds the object while it is set up: if QueryInterface fails, this reference is the last and
  // frees it; on success the caller's own reference remains.
  CComPtr<CComObject<CAlert>> held(made);
  held->Initialize(item, link);
  return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(alert));
}

void CAlert::Initialize(const AlertItem& item, const CRemApiLinkXPtr& link) {
  item_ = item;
  link_ = link;
}

HRESULT CAlert::FailCaught() const {
  try {
    // Rethrows the exception being handled to sort it by type, so this may only be called from
    // inside a catch block; elsewhere the bare throw ends the process.
    throw;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_Alert, IID_IAlert);
  } catch (...) {
    return Global::MakeQvError(5000, CLSID_Alert, IID_IAlert);
  }
}

HRESULT CAlert::get_Description(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    *pVal = AlertDescriptionText(item_.description).AllocSysString();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CAlert::get_Subject(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // Subject and description are both derived from the one stored description text.
  try {
    *pVal = AlertSubjectText(item_.description).AllocSysString();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CAlert::get_AlertDate(DATE* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = AlertDateToDate(item_.date);
  return S_OK;
}

HRESULT CAlert::get_ID(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = item_.id;
  return S_OK;
}

HRESULT CAlert::get_AlertType(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = item_.type;
  return S_OK;
}

HRESULT CAlert::get_Unread(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = item_.status == 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CAlert::put_Unread(VARIANT_BOOL newVal) {
  try {
    // Refused before the post: the read flag of an alert whose entity
    // cannot be told would change on the server alone.
    const LONG typeCode = AlertEntityTypeCode(item_.entityType);
    if (typeCode == 0) return E_INVALIDARG;
    // The flag is the inverse of the status: VARIANT_TRUE gives 0 (unread), VARIANT_FALSE gives 1.
    const LONG status = newVal != VARIANT_FALSE ? 0 : 1;
    CFrec values;
    values.AddLong(u"AT_ALERT_STATUS", status);
    CFrec request;
    request.Add(u"METHOD", u"POST");
    request.AddLong(u"ID", item_.id);
    request.Add(u"NEW_VALUES", values.WriteText());
    AlertCall(link_, &IQvServerApi4::PostAlert, request.WriteText());
    // Set only once the post has returned: if it throws, the copy keeps its old status. The record
    // below reads the new one from here.
    item_.status = status;
    ReleaseKeptAlertManager(link_);
    // Carries the whole entry, not just the status, because RefreshAlert replaces the list's entry
    // by this record.
    CFrec record;
    record.AddLong(u"AT_ID", item_.id);
    record.AddLong(u"AT_ALERT_STATUS", item_.status);
    record.Add(u"AT_DESCRIPTION", item_.description);
    record.Add(u"AT_DATE", item_.date);
    record.AddLong(u"AT_ALERT_TYPE", item_.type);
    // The result is the notification's, so a failure here does not mean that the post was undone.
    return NotifyAlertEntity(link_, typeCode, AlertEntityKey(item_), kAlertChangedEvent, record.WriteText());
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CAlert::get_ParentEntityURL(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return E_NOTIMPL;
}

}  // namespace qv::alerts
