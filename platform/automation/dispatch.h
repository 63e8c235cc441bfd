#pragma once
// IDispatch: late binding by name and dispatch identifier.
#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"
#include "platform/automation/unknown.h"
#include "platform/automation/variant.h"

struct ITypeInfo;  // defined by the COM runtime

// Arguments of Invoke. rgvarg holds the arguments in REVERSE order: the
// last argument first. Named arguments come first in rgvarg, matched by
// rgdispidNamedArgs (a property put names its value DISPID_PROPERTYPUT).
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

// What a member that failed with DISP_E_EXCEPTION reports. The caller owns
// and frees the three BSTRs. When pfnDeferredFillIn is set, the caller calls
// it to fill the rest before reading.
struct EXCEPINFO {
  WORD wCode;  // an error code of the member's own, or 0 when scode is used
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

// wFlags of Invoke.
constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

// Standard dispatch identifiers.
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_NEWENUM = -4;
constexpr DISPID DISPID_EVALUATE = -5;

struct IDispatch : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("00020400-0000-0000-C000-000000000046");

  virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  // riid is reserved and must be IID_NULL.
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                DISPID* rgDispId) = 0;
  virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                         DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                         UINT* puArgErr) = 0;

 protected:
  ~IDispatch() = default;
};

using LPDISPATCH = IDispatch*;

inline constexpr const IID& IID_IDispatch = IDispatch::kIid;
