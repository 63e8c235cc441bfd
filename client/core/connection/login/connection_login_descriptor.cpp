/*
 * Builds a COM object holding the details of one project and hands them out through property
 * getters. FromRecord creates the object, has Initialize copy the record's items into it and
 * passes one reference to the caller. After that the getters only read, through two shared helpers
 * that hold the null check on the out pointer.
 */
#include "client/core/connection/login/connection_login_descriptor.h"

#include "client/core/records/frec.h"

void CProjectDescriptor::Initialize(const CBstr& uid, const CBstr& domain, const CBstr& name, const CBstr& type,
                                    VARIANT_BOOL isTemplate, VARIANT_BOOL isUnicode, VARIANT_BOOL canLogin) {
  uid_ = uid;
  domain_ = domain;
  name_ = name;
  type_ = type;
  isTemplate_ = isTemplate;
  isUnicode_ = isUnicode;
  canLogin_ = canLogin;
}

HRESULT CProjectDescriptor::FromRecord(const CFrec& record, const VARIANT_BOOL* canLogin, IDispatch** descriptor) {
  if (!descriptor) return E_POINTER;
  *descriptor = nullptr;
  CComObject<CProjectDescriptor>* object = nullptr;
  HRESULT hr = CComObject<CProjectDescriptor>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  // A newly created object has no reference yet. This pointer takes the first one, so an exception
  // while the record is read releases and destroys the object, and Detach later gives that same
  // reference to the caller.
  CComPtr<IDispatch> held(static_cast<IProjectDescriptor2*>(object));
  object->Initialize(record.Get(u"PROJECT_UID"), record.Get(u"DOMAIN_NAME"), record.Get(u"PROJECT_NAME"),
                     record.Get(u"PROJECT_TYPE"), record.GetBool(u"IS_TEMPLATE"), record.GetBool(u"PR_IS_UNICODE"),
                     canLogin ? *canLogin : record.GetBool(u"CAN_LOGIN"));
  *descriptor = held.Detach();
  return S_OK;
}

// The caller gets a newly allocated string and must free it.
HRESULT CProjectDescriptor::Text(const CBstr& value, BSTR* out) {
  if (!out) return E_POINTER;
  *out = value.AllocSysString();
  return S_OK;
}

HRESULT CProjectDescriptor::Flag(VARIANT_BOOL value, VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

HRESULT CProjectDescriptor::get_UId(BSTR* pVal) { return Text(uid_, pVal); }
HRESULT CProjectDescriptor::get_DomainName(BSTR* pVal) { return Text(domain_, pVal); }
HRESULT CProjectDescriptor::get_Name(BSTR* pVal) { return Text(name_, pVal); }
HRESULT CProjectDescriptor::get_Type(BSTR* pVal) { return Text(type_, pVal); }
HRESULT CProjectDescriptor::get_IsTemplate(VARIANT_BOOL* pVal) { return Flag(isTemplate_, pVal); }
HRESULT CProjectDescriptor::get_IsUnicode(VARIANT_BOOL* pVal) { return Flag(isUnicode_, pVal); }
HRESULT CProjectDescriptor::get_CanLogin(VARIANT_BOOL* pVal) { return Flag(canLogin_, pVal); }

HRESULT CProjectDescriptor::InterfaceSupportsErrorInfo(REFIID riid) {
  // S_FALSE is itself a success code, so a caller has to compare with S_OK; SUCCEEDED would accept
  // every interface.
  return riid == IID_IProjectDescriptor || riid == IID_IProjectDescriptor2 ? S_OK : S_FALSE;
}
