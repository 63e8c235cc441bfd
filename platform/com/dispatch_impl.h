#pragma once
// IDispatchImpl<I>: the IDispatch face of one dual interface I, driven by
// the descriptor table that the IDL generator wrote for I. A class that
// derives from several IDispatchImpl<...> has one such face per interface.
#include "platform/com/dispatch_invoke.h"

template <class I>
class IDispatchImpl : public I {
 public:
  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    if (iTInfo != 0) return DISP_E_BADINDEX;
    return qv::com::CreateDispatchTypeInfo(I::kDispatch, ppTInfo);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override {
    if (!qv::com::IsNullIid(riid)) return DISP_E_UNKNOWNINTERFACE;
    return qv::com::DispatchGetIDsOfNames(I::kDispatch, rgszNames, cNames, rgDispId);
  }
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                 EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    if (!qv::com::IsNullIid(riid)) return DISP_E_UNKNOWNINTERFACE;
    I* self = this;
    return qv::com::DispatchInvokeReportingErrors(I::kDispatch, self, self, dispIdMember, wFlags, pDispParams,
                                                  pVarResult, pExcepInfo, puArgErr);
  }

 protected:
  ~IDispatchImpl() = default;
};
