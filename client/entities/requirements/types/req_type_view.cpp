/*
 * Answers a requirement type's properties by asking the customization type the view is bound to,
 * and keeps no values of its own. Create makes and binds a view in one step, so one it hands out
 * has a type. Each generated getter resets the out value, takes its own reference through Kept,
 * and lets Forward make the call with no lock held.
 */
#include "client/entities/requirements/types/req_type_view.h"

namespace {

// Clears the out slot, then asks the kept type's face for the value.
template <class Face, class Value, class Getter>
HRESULT Forward(const CComPtr<ICustomizationReqType>& type, Value* out, Getter getter) {
  if (!type) return E_FAIL;
  // The kept pointer already is this face. Other faces are queried for on each call and released
  // on return, so a type without ICustomizationReqType3 fails only for RichTextTemplate.
  if constexpr (std::is_same_v<Face, ICustomizationReqType>) {
    return (type.get()->*getter)(out);
  } else {
    CComPtr<Face> face;
    const HRESULT hr = type->QueryInterface(Face::kIid, reinterpret_cast<void**>(&face));
    if (FAILED(hr) || !face) return FAILED(hr) ? hr : E_NOINTERFACE;
    return (face.get()->*getter)(out);
  }
}

}  // namespace

HRESULT CReqType::Create(IUnknown* customizationType, IDispatch** view) {
  if (!view) return E_POINTER;
  *view = nullptr;
  CComObject<CReqType>* made = nullptr;
  HRESULT hr = CComObject<CReqType>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // The reference is taken before binding, so that the Release on a failed bind destroys the
  // object.
  made->AddRef();
  hr = made->SetCustomizationType(customizationType);
  if (FAILED(hr)) {
    made->Release();
    return hr;
  }
  *view = static_cast<IReqType2*>(made);
  return S_OK;
}

HRESULT CReqType::SetCustomizationType(IUnknown* Type) {
  if (!Type) return E_POINTER;
  // The query runs outside the lock, and a failure leaves the type kept so far in place.
  CComPtr<ICustomizationReqType> type;
  const HRESULT hr = Type->QueryInterface(ICustomizationReqType::kIid, reinterpret_cast<void**>(&type));
  if (FAILED(hr)) return hr;
  Lock();
  type_ = type;
  Unlock();
  return S_OK;
}

// The copy holds its own reference, so the type stays alive for the caller after the lock is let
// go, even if another type is set meanwhile.
HRESULT CReqType::Kept(CComPtr<ICustomizationReqType>& type) {
  Lock();
  type = type_;
  Unlock();
  return type ? S_OK : E_FAIL;
}

// Reset is what the caller finds in the out value when no type is kept: 0, null or VARIANT_FALSE.
#define QV_REQ_TYPE_GETTER(Member, Face, Value, Reset)                       \
  HRESULT CReqType::get_##Member(Value* pVal) {                              \
    if (!pVal) return E_POINTER;                                             \
    *pVal = Reset;                                                           \
    CComPtr<ICustomizationReqType> type;                                     \
    if (FAILED(Kept(type))) return E_FAIL;                                   \
    return Forward<Face>(type, pVal, &Face::get_##Member);                   \
  }

QV_REQ_TYPE_GETTER(ID, ICustomizationType, LONG, 0)
QV_REQ_TYPE_GETTER(Name, ICustomizationType, BSTR, nullptr)
QV_REQ_TYPE_GETTER(Icon, ICustomizationType, IStream*, nullptr)
QV_REQ_TYPE_GETTER(EditingControl, ICustomizationType, BSTR, nullptr)
QV_REQ_TYPE_GETTER(Prefix, ICustomizationType, BSTR, nullptr)
QV_REQ_TYPE_GETTER(HasDirectCoverage, ICustomizationReqType, VARIANT_BOOL, VARIANT_FALSE)
QV_REQ_TYPE_GETTER(RiskAnalysisType, ICustomizationReqType, LONG, 0)
QV_REQ_TYPE_GETTER(RichTextTemplate, ICustomizationReqType3, BSTR, nullptr)

#undef QV_REQ_TYPE_GETTER

HRESULT CReqType::InterfaceSupportsErrorInfo(REFIID riid) {
  // Just these three faces report error info; IDispatch, for one, gets S_FALSE.
  return riid == IReqType::kIid || riid == IReqType2::kIid || riid == _IReqTypeInternal::kIid ? S_OK : S_FALSE;
}
