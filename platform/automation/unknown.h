#pragma once
// The root of every interface.
//
// Convention: every interface struct carries its identifier as
// `static constexpr IID kIid`, so generic code names it as IidOf<I>().
// Objects are destroyed by their own Release, never through an interface
// pointer, hence the protected non-virtual destructors.
#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

struct IUnknown {
  static constexpr IID kIid = qv::GuidFrom("00000000-0000-0000-C000-000000000046");

  // On success *ppvObject holds an AddRef'd pointer; on failure it is null
  // and the result is E_NOINTERFACE (E_POINTER for a null ppvObject).
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

using LPUNKNOWN = IUnknown*;

template <class I>
constexpr const IID& IidOf() {
  return I::kIid;
}

inline constexpr const IID& IID_IUnknown = IUnknown::kIid;
