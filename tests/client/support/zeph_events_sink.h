#pragma once
// A sink of the connection's events (_DIZephEvents) that the test owns:
// it counts no references and is taken off the connection before it goes.
// A test's sink says what it does with the events in Invoke.
#include "client/idl/connection.h"
#include "platform/automation/dispatch.h"

namespace qv::testing {

class ZephEventsSink : public IDispatch {
 public:
  virtual ~ZephEventsSink() = default;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID__DIZephEvents) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
};

}  // namespace qv::testing
