#pragma once
// Extensions as a test sets them up on a connected link: one data provider
// in the link's registry that offers classes per target and kind, and
// classes registered with the component runtime for the test's life.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <utility>

#include "client/core/link/server_link.h"
#include "client/framework/extensions/extension_interfaces.h"
#include "platform/com/activation.h"
#include "platform/com/object.h"

namespace qv::testing {

// A class object of the runtime for the life of the registration; each
// creation makes an object of T (aggregated when asked).
template <class T>
class RegisteredExtensionClass final : public IClassFactory {
 public:
  explicit RegisteredExtensionClass(REFCLSID clsid) {
    EXPECT_EQ(CoRegisterClassObject(clsid, this, CLSCTX_INPROC_SERVER, 0, &cookie_), S_OK);
  }
  RegisteredExtensionClass(const RegisteredExtensionClass&) = delete;
  RegisteredExtensionClass& operator=(const RegisteredExtensionClass&) = delete;
  ~RegisteredExtensionClass() { CoRevokeClassObject(cookie_); }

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
    return qv::com::CreateObject<T>(outer, riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  std::atomic<int> created{0};

 private:
  DWORD cookie_ = 0;
};

// The classes one extension offers: by kind, for wrappers, entities and
// factories.
struct OfferedClasses {
  std::map<LONG, GUID> wrappers;
  std::map<LONG, GUID> entities;
  std::map<LONG, GUID> factories;
};

class OfferingProvider final : public IExtensionDataProvider {
 public:
  explicit OfferingProvider(OfferedClasses offered) : offered_(std::move(offered)) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IExtensionDataProvider::kIid) return E_NOINTERFACE;
    *ppv = static_cast<IExtensionDataProvider*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetName(BSTR* name) override {
    *name = SysAllocString(u"test extension");
    return S_OK;
  }
  HRESULT GetEntityWrapperExtension(LONG kind, const GUID** clsid) override { return Find(offered_.wrappers, kind, clsid); }
  HRESULT GetEntityExtension(LONG kind, const GUID** clsid) override { return Find(offered_.entities, kind, clsid); }
  HRESULT GetFactoryExtension(LONG kind, const GUID** clsid) override { return Find(offered_.factories, kind, clsid); }

 private:
  static HRESULT Find(const std::map<LONG, GUID>& classes, LONG kind, const GUID** clsid) {
    const auto found = classes.find(kind);
    if (found == classes.end()) return S_FALSE;
    *clsid = &found->second;
    return S_OK;
  }
  OfferedClasses offered_;
  std::atomic<ULONG> count_{0};
};

// Puts one extension offering the classes into the link's registry and
// marks it loaded.
inline void InstallExtension(const CRemApiLinkXPtr& link, OfferedClasses offered,
                             const char16_t* name = u"test extension") {
  CExtensionRegistry* registry = link.ExtensionRegistry();
  ASSERT_TRUE(registry);
  CComPtr<IUnknown> provider(static_cast<IExtensionDataProvider*>(new OfferingProvider(std::move(offered))));
  registry->SetExtension(CBstr(name), nullptr, provider.get());
  registry->enabled = 1;
}

}  // namespace qv::testing
