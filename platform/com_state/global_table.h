#pragma once
// The global interface table: a process-wide table of interface pointers
// kept under cookies, so that an object registered by one thread can be
// fetched by another. Each entry holds one reference from registration to
// revocation. Created with CoCreateInstance(CLSID_StdGlobalInterfaceTable);
// there is one table per process, kept in this library so that its code
// stays loaded as long as the table does.
#include "platform/automation/unknown.h"

struct IGlobalInterfaceTable : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("00000146-0000-0000-C000-000000000046");

  // Keeps pUnk's riid interface (E_NOINTERFACE when it has none) and hands
  // out a cookie, never 0.
  virtual HRESULT RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) = 0;
  // E_INVALIDARG for a cookie the table does not hold.
  virtual HRESULT RevokeInterfaceFromGlobal(DWORD dwCookie) = 0;
  // A new reference to the kept object's riid interface.
  virtual HRESULT GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) = 0;

 protected:
  ~IGlobalInterfaceTable() = default;
};

inline constexpr const IID& IID_IGlobalInterfaceTable = IGlobalInterfaceTable::kIid;

namespace qv::com::detail {
// The process's one table; its reference count is nominal.
IGlobalInterfaceTable& GlobalTable();
}  // namespace qv::com::detail
