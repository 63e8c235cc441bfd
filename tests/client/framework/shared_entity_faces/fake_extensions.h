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
#include "client/framework/stub_factories/stub_extension_contracts.h"
#include "platform/com/activation.h"
#include "platform/com/object.h"
#include "tests/client/support/registered_class.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {

// A class registered for the life of the object; each creation makes an
// object of T (aggregated when asked).
template <class T>
class RegisteredExtensionClass final : public RegisteredClass {
 public:
  explicit RegisteredExtensionClass(REFCLSID clsid)
      : RegisteredClass(clsid, [](IUnknown* outer, REFIID riid, void** ppv) {
          return qv::com::CreateObject<T>(outer, riid, ppv);
        }) {}
};

// The entity contract of an extension that leaves every step to the
// entity; an extension class adds its own faces and members.
class IdleEntityContract : public IEntityStubExtension {
 public:
  HRESULT DoPost(IUnknown*, IUnknown*, BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT BeforePost(IUnknown*, BSTR, BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT AfterPost(IUnknown*, BSTR, IDispatch*, LONG*) override { return E_NOTIMPL; }
  HRESULT Fetch(IUnknown*, BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT OnPostAnswer(IUnknown*, BSTR) override { return E_NOTIMPL; }
  HRESULT GetField(IUnknown*, BSTR, VARIANT*, IDispatch*, VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT SetFieldValue(IUnknown*, BSTR, VARIANT, IDispatch*, VARIANT_BOOL, VARIANT_BOOL, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT OnNotify(IUnknown*, LONG, BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT GetDefaultValues(IUnknown*, BSTR*) override { return E_NOTIMPL; }
};

// The classes one extension offers: by kind, for wrappers, entities and
// factories.
struct OfferedClasses {
  std::map<LONG, GUID> wrappers;
  std::map<LONG, GUID> entities;
  std::map<LONG, GUID> factories;
};

class OfferingProvider final : public CountedObject<IExtensionDataProvider> {
 public:
  explicit OfferingProvider(OfferedClasses offered) : offered_(std::move(offered)) {}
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
