#pragma once
// IEnumVARIANT: the enumerator behind _NewEnum of collections.
#include "platform/automation/unknown.h"
#include "platform/automation/variant.h"

struct IEnumVARIANT : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("00020404-0000-0000-C000-000000000046");

  // Copies up to celt items into rgVar and moves on: S_OK when celt items
  // came, S_FALSE when fewer were left. pCeltFetched may be null only when
  // celt is 1.
  virtual HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;
  // S_FALSE when the end came before celt items were skipped.
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  // A new enumerator over the same items at the same position.
  virtual HRESULT Clone(IEnumVARIANT** ppEnum) = 0;

 protected:
  ~IEnumVARIANT() = default;
};

inline constexpr const IID& IID_IEnumVARIANT = IEnumVARIANT::kIid;
