/*
 * Stands in as the class object for the server link: the constructor registers it and the
 * destructor revokes it. Creation requests in between reach CreateInstance, which passes them to
 * the one shared fake, so successive links share its handlers and state.
 */
#pragma once
// Makes a server-interface fake the object that creating the transport's
// server-link class gives, for the lifetime of the registration.
#include "platform/com/activation.h"
#include "tests/client/support/fake_server_api.h"

namespace qv::testing {

class FakeLinkClass final : public IClassFactory {
 public:
  explicit FakeLinkClass(FakeServerApi& fake) : fake_(fake) {
    CoRegisterClassObject(CLSID_JWebRemApiLink, this, CLSCTX_INPROC_SERVER, 0, &cookie_);
  }
  FakeLinkClass(const FakeLinkClass&) = delete;
  FakeLinkClass& operator=(const FakeLinkClass&) = delete;
  ~FakeLinkClass() { CoRevokeClassObject(cookie_); }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IClassFactory::kIid) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  // The counts are fixed because the owning scope, not COM, ends this object's life.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    // Counts requests before the fake is asked, so one refused for its interface counts too.
    ++created_;
    return fake_.QueryInterface(riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  int Created() const { return created_; }

 private:
  FakeServerApi& fake_;
  DWORD cookie_ = 0;
  int created_ = 0;
};

}  // namespace qv::testing
