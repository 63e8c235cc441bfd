/*
 * Turns one server record into a user object that Create fills once and that is only read
 * afterwards. The getters take no lock, which holds as long as nothing writes the fields after the
 * object is handed out. Each text getter allocates a new BSTR, which the caller has to free.
 */
#include "client/entities/customization/policy/project_user.h"

#include "client/core/text/value_text.h"

namespace qv::customization {
namespace {

HRESULT PutText(const CBstr& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = text.AllocSysString();
  return S_OK;
}

}  // namespace

HRESULT CProjectUser::Create(const CFrec& record, CComPtr<IProjectUser>& user) {
  CComObject<CProjectUser>* made = nullptr;
  const HRESULT hr = CComObject<CProjectUser>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->id_ = StrToLong(record.Get(u"USER_ID").View());
  made->userName_ = record.Get(u"USER_NAME");
  made->fullName_ = record.Get(u"FULL_NAME");
  made->description_ = record.Get(u"DESCRIPTION");
  made->email_ = record.Get(u"EMAIL");
  made->isAdmin_ = record.GetBool(u"IS_ADMIN") != VARIANT_FALSE;
  // Assigned last, so the caller's pointer is only ever set to a completely filled object; when
  // creation fails it stays untouched.
  user = static_cast<IProjectUser*>(made);
  return S_OK;
}

HRESULT CProjectUser::get_ID(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = id_;
  return S_OK;
}

HRESULT CProjectUser::get_UserName(BSTR* pVal) { return PutText(userName_, pVal); }
HRESULT CProjectUser::get_FullName(BSTR* pVal) { return PutText(fullName_, pVal); }
HRESULT CProjectUser::get_Description(BSTR* pVal) { return PutText(description_, pVal); }
HRESULT CProjectUser::get_Email(BSTR* pVal) { return PutText(email_, pVal); }

HRESULT CProjectUser::get_IsAdmin(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = isAdmin_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace qv::customization
