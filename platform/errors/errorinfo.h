#pragma once
// Error information: the description, source and help reference that a
// failing COM method leaves on the calling thread beside its HRESULT.
//
// Each thread has its own slot. SetErrorInfo fills it, GetErrorInfo hands
// its content over and empties it; another thread never sees it. What a
// thread leaves behind is released when the thread ends.
#include "platform/automation/bstr.h"
#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"
#include "platform/automation/unknown.h"

struct IErrorInfo : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("1CF2B120-547D-101B-8E65-08002B2BF9AE");

  // Text getters return a new BSTR that the caller frees (null when empty).
  virtual HRESULT GetGUID(GUID* pGUID) = 0;  // the interface that raised the error
  virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
  virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
  virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;

 protected:
  ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("22F03340-547D-101B-8E65-08002B2BF9AE");

  virtual HRESULT SetGUID(REFGUID rguid) = 0;
  virtual HRESULT SetSource(LPOLESTR szSource) = 0;  // null clears
  virtual HRESULT SetDescription(LPOLESTR szDescription) = 0;
  virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;
  virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;

 protected:
  ~ICreateErrorInfo() = default;
};

// Implemented by objects that set error information: S_OK when the
// interface riid does, S_FALSE when it does not.
struct ISupportErrorInfo : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("DF0B3D60-548F-101B-8E65-08002B2BF9AE");

  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};

inline constexpr const IID& IID_IErrorInfo = IErrorInfo::kIid;
inline constexpr const IID& IID_ICreateErrorInfo = ICreateErrorInfo::kIid;
inline constexpr const IID& IID_ISupportErrorInfo = ISupportErrorInfo::kIid;

// dwReserved must be 0 (E_INVALIDARG otherwise). The slot takes its own
// reference to perrinfo and releases what it held; null just empties it.
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Hands the slot's reference to the caller and empties the slot: S_OK, or
// S_FALSE with *pperrinfo null when the slot was empty.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
// A new, empty error object that implements IErrorInfo and
// ICreateErrorInfo; its reference count is safe across threads.
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
