#pragma once
// A class registered with the component runtime for a test's life.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <utility>

#include "platform/com/activation.h"

namespace qv::testing {

// A class object of the runtime for the life of the registration; each
// creation asks `make` for the new object and is counted.
class RegisteredClass : public IClassFactory {
 public:
  using Maker = std::function<HRESULT(IUnknown* outer, REFIID riid, void** object)>;
  RegisteredClass(REFCLSID clsid, Maker make) : make_(std::move(make)) {
    EXPECT_EQ(CoRegisterClassObject(clsid, this, CLSCTX_INPROC_SERVER, 0, &cookie_), S_OK);
  }
  RegisteredClass(const RegisteredClass&) = delete;
  RegisteredClass& operator=(const RegisteredClass&) = delete;
  virtual ~RegisteredClass() { CoRevokeClassObject(cookie_); }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IClassFactory::kIid) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    ++created;
    return make_(outer, riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  std::atomic<int> created{0};

 private:
  Maker make_;
  DWORD cookie_ = 0;
};

}  // namespace qv::testing
