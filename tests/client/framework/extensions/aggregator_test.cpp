// The extension objects of an extensible owner: made aggregated from the
// classes the loaded registry offers, reached through the owner, and
// initialised with the connection's services.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/framework/extensions/extensions_aggregator.h"
#include "client/idl/entity_base.h"
#include "platform/text/utf.h"
#include "tests/client/framework/extensions/extensions_fixture.h"

namespace qv::testing {
namespace {

constexpr GUID kAggregatedProvider = qv::GuidFrom("EED1D44C-C630-4B16-82B8-21FD12BF72AD");
constexpr GUID kExtensionClass = qv::GuidFrom("F09B477E-4131-4522-8656-B2B9CF69FDC3");
constexpr GUID kWrapperClass = qv::GuidFrom("B3E2F6A1-5C47-4D8E-9A10-7F3C2B6D4E95");
constexpr GUID kMissingClass = qv::GuidFrom("CDFAD71F-E3A8-48D5-ADAC-41BC42E2E648");

// What the extension objects were told, for the test to look at.
struct Told {
  int initialized = 0;
  IUnknown* services = nullptr;
  VARIANT_BOOL isVirtual = 0, isNew = 0, hasVirtualFather = 0;
  LONG id = 0;
  IQvBaseFieldServices* item = nullptr;
};
Told g_told;

// An extension object of an entity, aggregatable, with a dispatch face.
class ExtensionObject : public CComObjectRootEx<CComMultiThreadModel>, public IEntityExtension, public IDispatch {
 public:
  QV_INTERFACE_MAP_BEGIN(ExtensionObject)
    QV_INTERFACE(IEntityExtension)
    QV_INTERFACE(IDispatch)
  QV_INTERFACE_MAP_END()

  HRESULT Initialize(IUnknown* services, VARIANT_BOOL isVirtual, VARIANT_BOOL isNew, VARIANT_BOOL hasVirtualFather,
                     VARIANT id) override {
    ++g_told.initialized;
    g_told.services = services;
    g_told.isVirtual = isVirtual;
    g_told.isNew = isNew;
    g_told.hasVirtualFather = hasVirtualFather;
    g_told.id = id.vt == VT_I4 ? id.lVal : -1;
    return E_FAIL;  // not looked at
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

// An extension object of a wrapper, told its entity.
class WrapperExtensionObject : public CComObjectRootEx<CComMultiThreadModel>, public IEntityWrapperExtension {
 public:
  QV_INTERFACE_MAP_BEGIN(WrapperExtensionObject)
    QV_INTERFACE(IEntityWrapperExtension)
  QV_INTERFACE_MAP_END()

  HRESULT Initialize(IUnknown* services, IQvBaseFieldServices* item) override {
    ++g_told.initialized;
    g_told.services = services;
    g_told.item = item;
    return E_FAIL;  // not looked at
  }
};

// The owner: its own identity, and its extensions for anything else.
template <class Aggregator>
class Owner final : public Counted<IUnknown>, public Aggregator {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      Count();
      return S_OK;
    }
    const HRESULT hr = this->QueryInterfaceOnExtensions(riid, ppv);
    return hr == S_FALSE ? E_NOINTERFACE : hr;
  }
  ULONG AddRef() override { return Count(); }
  ULONG Release() override { return Uncount(); }
  IUnknown* GetControllingUnknown() override { return this; }
  ULONG References() {
    AddRef();
    return Release();
  }
};

class Aggregation : public ExtensionsTest {
 protected:
  Aggregation()
      : extensionClass_(kExtensionClass, [](IUnknown* outer, REFIID riid, void** object) {
          return qv::com::CreateObject<ExtensionObject>(outer, riid, object);
        }) {
    g_told = Told();
    ProviderScript script;
    script.name = u"ext";
    script.wrapperClasses = {{7, kExtensionClass}, {10, kMissingClass}, {12, kWrapperClass}};
    provider_ = std::make_unique<ProviderClass>(kAggregatedProvider, script);
  }

  RegisteredClass extensionClass_;
  RegisteredClass wrapperClass_{kWrapperClass, [](IUnknown* outer, REFIID riid, void** object) {
    return qv::com::CreateObject<WrapperExtensionObject>(outer, riid, object);
  }};
  std::unique_ptr<ProviderClass> provider_;
};

TEST_F(Aggregation, NothingWithoutALoadedRegistry) {
  auto* owner = new Owner<EntityExtensionsAggregator>();
  owner->LoadExtensions(link, 7);
  EXPECT_TRUE(owner->Extensions().empty());
  EXPECT_EQ(extensionClass_.created, 0);
  owner->Release();
}

TEST_F(Aggregation, AWrapperReachesItsExtensionsWithoutKeepingItselfAlive) {
  ASSERT_EQ(Load({ClassText(kAggregatedProvider)}, {kAggregatedProvider}), S_OK);
  auto* owner = new Owner<EntityExtensionsAggregator>();
  owner->LoadExtensions(link, 7);
  ASSERT_EQ(owner->Extensions().size(), 1u);
  ASSERT_EQ(owner->ExtensionDispatches().size(), 1u);
  EXPECT_EQ(owner->References(), 1u);
  CComPtr<IEntityExtension> viaOwner;
  ASSERT_EQ(owner->QueryInterface(IEntityExtension::kIid, reinterpret_cast<void**>(&viaOwner)), S_OK);
  // The aggregated object answers for its owner.
  CComPtr<IUnknown> identity;
  ASSERT_EQ(viaOwner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity.get(), static_cast<IUnknown*>(owner));
  identity = CComPtr<IUnknown>();
  viaOwner = CComPtr<IEntityExtension>();
  // An interface no extension has: S_FALSE, and the slot cleared.
  void* none = reinterpret_cast<void*>(owner);
  EXPECT_EQ(owner->QueryInterfaceOnExtensions(IID_IEnumVARIANT, &none), S_FALSE);
  EXPECT_EQ(none, nullptr);
  owner->Release();  // the last reference: owner and extension go (the sanitizer sees a leak otherwise)
}

// Left out, but not silently: the registry notes which class of which
// kind could not be made, once per attempt.
TEST_F(Aggregation, AClassThatCannotBeMadeIsLeftOutAndNoted) {
  ASSERT_EQ(Load({ClassText(kAggregatedProvider)}, {kAggregatedProvider}), S_OK);
  auto* owner = new Owner<EntityExtensionsAggregator>();
  owner->LoadExtensions(link, 10);
  EXPECT_TRUE(owner->Extensions().empty());
  owner->LoadExtensions(link, 11);  // a kind no extension adds to
  EXPECT_TRUE(owner->Extensions().empty());
  owner->Release();
  const std::vector<CBstr> problems = link.GetActiveExtensions()->CreationProblems();
  ASSERT_EQ(problems.size(), 1u);
  const std::u16string text(problems[0].View());
  EXPECT_NE(text.find(u"{CDFAD71F-E3A8-48D5-ADAC-41BC42E2E648}"), std::u16string::npos) << qv::text::Utf16ToUtf8(text);
  EXPECT_NE(text.find(u"kind 10 "), std::u16string::npos) << qv::text::Utf16ToUtf8(text);
}

TEST_F(Aggregation, EntityExtensionsAreToldHowTheEntityWasMade) {
  ASSERT_EQ(Load({ClassText(kAggregatedProvider)}, {kAggregatedProvider}), S_OK);
  auto* owner = new Owner<EntityExtensionsAggregator>();
  owner->LoadExtensions(link, 7);
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = 42;
  EXPECT_EQ(owner->NotifyExtensions(link, true, false, true, id), S_OK);
  EXPECT_EQ(g_told.initialized, 1);
  CComPtr<IUnknown> services;
  ASSERT_EQ(link.GetExtensionServiceProvider(&services), S_OK);
  EXPECT_EQ(g_told.services, services.get());
  EXPECT_EQ(g_told.isVirtual, VARIANT_TRUE);
  EXPECT_EQ(g_told.isNew, VARIANT_FALSE);
  EXPECT_EQ(g_told.hasVirtualFather, VARIANT_TRUE);
  EXPECT_EQ(g_told.id, 42);
  // An entity without field services gives the wrapper extensions nothing.
  EXPECT_EQ(owner->NotifyWrapperExtensions(link, owner), E_FAIL);
  owner->Release();
}

TEST_F(Aggregation, WrapperExtensionsAreHandedTheirEntity) {
  ASSERT_EQ(Load({ClassText(kAggregatedProvider)}, {kAggregatedProvider}), S_OK);
  auto* owner = new Owner<EntityExtensionsAggregator>();
  owner->LoadExtensions(link, 12);
  ASSERT_EQ(owner->Extensions().size(), 1u);
  EXPECT_TRUE(owner->ExtensionDispatches().empty());  // no dispatch face to add
  auto* entity = new KeyedEntity(u"key");
  EXPECT_EQ(owner->NotifyWrapperExtensions(link, entity), S_OK);
  EXPECT_EQ(g_told.initialized, 1);
  EXPECT_EQ(g_told.item, static_cast<IQvBaseFieldServices*>(entity));
  CComPtr<IUnknown> services;
  ASSERT_EQ(link.GetExtensionServiceProvider(&services), S_OK);
  EXPECT_EQ(g_told.services, services.get());
  entity->Release();
  owner->Release();
}

}  // namespace
}  // namespace qv::testing
