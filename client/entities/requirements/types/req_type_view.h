#pragma once
// CReqType: the read-only automation view of one requirement type. The
// requirement factory makes one per question and binds it to the
// customization's type, which answers every property; a view never bound
// answers each with E_FAIL.
//
// The kept type is set once, before the view is handed out, and read
// under the object's own lock.
#include "client/idl/customization_types.h"
#include "client/idl/requirements.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/errors/errorinfo.h"

class [[gnu::visibility("hidden")]] CReqType : public CComObjectRootEx<CComMultiThreadModel>,
                                                public CComCoClass<CReqType, &CLSID_ReqType>,
                                                public IDispatchImpl<IReqType2>,
                                                public _IReqTypeInternal,
                                                public ISupportErrorInfo {
 public:
  QV_INTERFACE_MAP_BEGIN(CReqType)
    QV_INTERFACE(IReqType2)
    QV_INTERFACE_AS(IReqType, IReqType2)
    QV_INTERFACE_AS(IDispatch, IReqType2)
    QV_INTERFACE(_IReqTypeInternal)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new view bound to the customization's type (any object that answers
  // ICustomizationReqType); the caller owns the reference.
  static HRESULT Create(IUnknown* customizationType, IDispatch** view);

  // ---- _IReqTypeInternal: E_POINTER for null; the object must answer
  // ICustomizationReqType.
  HRESULT SetCustomizationType(IUnknown* Type) override;

  // ---- IReqType, IReqType2
  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_Icon(IStream** pVal) override;
  HRESULT get_EditingControl(BSTR* pVal) override;
  HRESULT get_HasDirectCoverage(VARIANT_BOOL* pVal) override;
  HRESULT get_RiskAnalysisType(LONG* pVal) override;
  HRESULT get_Prefix(BSTR* pVal) override;
  HRESULT get_RichTextTemplate(BSTR* pVal) override;

  // ---- ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  // The kept type, or null (E_FAIL) before one was set.
  HRESULT Kept(CComPtr<ICustomizationReqType>& type);

  CComPtr<ICustomizationReqType> type_;
};
