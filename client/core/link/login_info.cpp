/*
 * Turns the server's login answer into one object. The constructor reads the site parameter
 * records into a map keyed by upper-case name and may then add details of the last login; the
 * lookups put the asked name in upper case the same way. The site parameters must be read first,
 * since one of them decides whether the last login is used.
 */
#include "client/core/link/login_info.h"

#include "client/core/values/date_conversions.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "platform/system/clock.h"
#include "platform/text/case.h"

namespace {

CBstr Upper(const CBstr& text) { return CBstr(qv::text::ToUpper(text.View())); }

}  // namespace

// second_ copies privileged_, which works because privileged_ is declared before it and so
// initialised first.
CLoginInfo::CLoginInfo(const CBstr& serverUrl, const CBstr& userName, const CBstr& password, const LONG& userKind,
                       DATE serverTime, const CBstr& siteParams, const CBstr& loginSessionId,
                       const CBstr& loginSessionKey, const CBstr& lastLogin)
    : userName_(userName),
      serverUrl_(serverUrl),
      privileged_(userKind == kSystemUserKind ? 1 : 0),
      second_(privileged_),
      password_(password),
      loginSessionId_(loginSessionId),
      loginSessionKey_(loginSessionKey),
      serverTime_(serverTime),
      creationTick_(GetTickCount()),
      userKind_(userKind) {
  CFrec records(siteParams);
  while (records.ReadRecord() == 1) {
    // A name that comes twice, in whatever case, keeps the last value.
    params_[Upper(records.Get(u"PARAM_NAME"))] = records.Get(u"PARAM_VALUE");
  }
  CBstr display;
  GetParam(CBstr(u"DISPLAY_LAST_LOGIN_ATTEMPT"), display);
  if (display.EqualsNoCase(CBstr(u"Y")) && !lastLogin.IsEmpty()) {
    CFrec last(lastLogin);
    last.ReadRecord();
    // Replaces a site parameter of the same name.
    params_[CBstr(u"NUM_OF_FAILED_ATTEMPT")] = last.Get(u"NUM_OF_FAILED_ATTEMPT");
    CBstr date;
    ServerDateToLocaleText(last.Get(u"LAST_SUCCESSFUL_LOGIN_DATE"), date, 0);
    params_[CBstr(u"LAST_SUCCESSFUL_LOGIN_DATE")] = date;
  }
}

void CLoginInfo::Reset() {
  privileged_ = second_ = elevation_ = 0;
  userKind_ = 0;
  userName_ = CBstr();
  password_ = CBstr();
  serverUrl_ = CBstr();
  loginSessionId_ = CBstr();
  loginSessionKey_ = CBstr();
  creationTick_ = 0;
  serverTime_ = 0;
  params_.clear();
}

// Answers 0 for an absent name too; FindParam's result tells absent from empty.
LONG CLoginInfo::GetParam(const CBstr& name, CBstr& value) const {
  FindParam(name, value);
  return 0;
}

bool CLoginInfo::FindParam(const CBstr& name, CBstr& value) const {
  const auto found = params_.find(Upper(name));
  value = found == params_.end() ? CBstr() : found->second;
  return found != params_.end();
}

HRESULT CLoginInfo::GetParamNames(IList** names) const {
  if (!names) return E_POINTER;
  *names = nullptr;
  CComPtr<IList> list;
  HRESULT hr = CVariantList::CreateList(&list);
  if (FAILED(hr)) return hr;
  for (const auto& [name, value] : params_) {
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_BSTR;
    item.bstrVal = qv::AllocBstr(name.View());
    if (!item.bstrVal) return E_OUTOFMEMORY;
    // The item's text is freed whether or not Add succeeded, and a failure leaves the caller's
    // pointer null.
    hr = list->Add(item);
    VariantClear(&item);
    if (FAILED(hr)) return hr;
  }
  *names = list.Detach();
  return S_OK;
}
