// A component whose id is at or above the application-area offset is
// answered by the adapter the application-area service makes for it, made
// once for the component; any other component answers for itself.
#include <atomic>

#include "client/framework/extensions/extension_interfaces.h"
#include "tests/client/entities/business_components/components/components_fixture.h"
#include "tests/client/support/scripted_object.h"
#include "tests/client/framework/shared_entity_faces/fake_extensions.h"

namespace qv::testing {
namespace {

// The adapter answers IDispatch only, so a request for the component's own
// face shows which object answered.
HRESULT MakeScripted(IUnknown** adapter) {
  CComPtr<IDispatch> made(new ScriptedObject());
  return made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(adapter));
}

TEST_F(ComponentsAtTheGateway, AnApplicationAreasComponentIsAnsweredByItsAdapter) {
  auto areas = std::make_shared<FakeApplicationAreas>();
  InstalledApplicationAreas installed(areas);
  // One component a case, so that no case meets another's adapter.
  for (LONG id = 20; id <= 24; ++id) {
    store_.Insert(u"COMPONENT", id, {{u"CO_NAME", u"Area"}, {u"CO_FOLDER_ID", u"4"}, {u"CO_SCRIPT_TYPE", u"MANUAL"}});
  }
  CComPtr<IBaseFactory> components = Components();
  struct Case {
    const char* what;
    LONG offset;
    LONG id;
    HRESULT makes;        // what the service's making gives
    bool adapterAnswers;  // IDispatch comes from the adapter
  };
  const Case cases[] = {
      {"below the offset", 21, 20, S_OK, false},
      {"at the offset", 21, 21, S_OK, true},
      {"above the offset", 10, 22, S_OK, true},
      {"no offset known", 0, 23, S_OK, false},
      {"the service can not make one", 10, 24, E_FAIL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    areas->offset = c.offset;
    int made = 0;
    CComPtr<IUnknown> adapter;
    CComPtr<IDispatch> wrapper;  // the component the adapter was made for
    areas->makeAdapter = [&](IDispatch* component, IUnknown** out) -> HRESULT {
      ++made;
      wrapper = CComPtr<IDispatch>(component);
      // The component answers for itself while its adapter is being made.
      CComPtr<IComponent> own;
      EXPECT_EQ(component->QueryInterface(IComponent::kIid, reinterpret_cast<void**>(&own)), S_OK);
      if (FAILED(c.makes)) return c.makes;
      if (!adapter && FAILED(MakeScripted(&adapter))) return E_FAIL;
      adapter->AddRef();
      *out = adapter.get();
      return S_OK;
    };
    CComPtr<IDispatch> item;
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_I4;
    key.lVal = c.id;
    ASSERT_EQ(components->get_Item(key, &item), S_OK);
    ASSERT_TRUE(item);
    CComPtr<IUnknown> handedOut;
    ASSERT_EQ(item->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&handedOut)), S_OK);
    EXPECT_EQ(c.adapterAnswers, adapter && handedOut.get() == adapter.get());
    // Asked again, the component keeps its adapter; its own face (which the
    // adapter lacks) and its error info stay its own.
    IUnknown* component = c.adapterAnswers ? static_cast<IUnknown*>(wrapper.get()) : handedOut.get();
    ASSERT_TRUE(component);
    for (int ask = 0; ask < 2; ++ask) {
      CComPtr<IDispatch> dispatch;
      ASSERT_EQ(component->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
      CComPtr<IUnknown> answered;
      ASSERT_EQ(dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&answered)), S_OK);
      EXPECT_EQ(c.adapterAnswers, adapter && answered.get() == adapter.get());
      CComPtr<IComponent> own;
      EXPECT_EQ(component->QueryInterface(IComponent::kIid, reinterpret_cast<void**>(&own)), S_OK);
      CComPtr<ISupportErrorInfo> errors;
      EXPECT_EQ(component->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errors)), S_OK);
    }
    // Made once for the component; tried again after a failure; never
    // below the offset or without one.
    if (c.adapterAnswers) EXPECT_EQ(made, 1);
    else if (FAILED(c.makes)) EXPECT_GT(made, 1);
    else EXPECT_EQ(made, 0);
    // A numeric key above the offset is fetched as the application
    // area's resource, as a text key is.
    EXPECT_EQ(areas->fetchedByIds, c.offset > 0 && c.id > c.offset ? 1 : 0);
    areas->fetchedByIds = 0;
    areas->makeAdapter = nullptr;
  }
}

constexpr CLSID kComponentExtensionClass = qv::GuidFrom("6C1B7E0F-3D59-4B8A-9E41-2F7C0A5D8B13");
constexpr CLSID kTestExtensionClass = qv::GuidFrom("A4E2C913-57B0-4F6D-8C2E-91D3B7F04A6E");

// A wrapper extension that counts the entities it was told.
class CountingExtension : public CComObjectRootEx<CComMultiThreadModel>, public IEntityWrapperExtension {
 public:
  QV_INTERFACE_MAP_BEGIN(CountingExtension)
    QV_INTERFACE(IEntityWrapperExtension)
  QV_INTERFACE_MAP_END()
  HRESULT Initialize(IUnknown*, IQvBaseFieldServices* item) override {
    if (item) ++told;
    return S_OK;
  }
  static inline std::atomic<int> told{0};
};

TEST_F(ComponentsAtTheGateway, AComponentCarriesTheWrapperExtensionsOfferedForComponents) {
  CountingExtension::told = 0;
  RegisteredExtensionClass<CountingExtension> forComponents(kComponentExtensionClass);
  RegisteredExtensionClass<CountingExtension> forTests(kTestExtensionClass);
  InstallExtension(connectionObject_->Link(),
                   OfferedClasses{{{19, kComponentExtensionClass}, {10, kTestExtensionClass}}, {}, {}});
  CComPtr<IComponent> login = ItemOf<IComponent>(Components().get(), 7);
  ASSERT_TRUE(login);
  EXPECT_EQ(forComponents.created, 1);
  EXPECT_EQ(forTests.created, 0);
  EXPECT_EQ(CountingExtension::told, 1);
  // The extension answers through the component and lives inside it.
  CComPtr<IEntityWrapperExtension> extension;
  ASSERT_EQ(login->QueryInterface(IEntityWrapperExtension::kIid, reinterpret_cast<void**>(&extension)), S_OK);
  CComPtr<IUnknown> outer, self;
  ASSERT_EQ(extension->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&outer)), S_OK);
  ASSERT_EQ(login->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self)), S_OK);
  EXPECT_EQ(outer.get(), self.get());
}

}  // namespace
}  // namespace qv::testing
