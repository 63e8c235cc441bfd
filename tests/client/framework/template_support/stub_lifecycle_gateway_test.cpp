// What a stub of an extension-defined type holds when it is made, and what
// it lets go when it dies: a new tree stub entity holds no extension, no
// type record and no text it fetched; the extension objects an entity or a
// factory stub made go with it, each exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/framework/stub_factories/stub_entities.h"
#include "client/framework/stub_factories/stub_extension_contracts.h"
#include "client/framework/stub_factories/stub_factory.h"
#include "client/framework/template_support/stub_column_prefix.h"
#include "tests/client/framework/entity_object/fake_entity_services.h"
#include "tests/client/framework/key_entities/key_entities_fixture.h"
#include "tests/client/framework/shared_entity_faces/fake_extensions.h"
#include "tests/client/support/type_records.h"

namespace qv::testing {
namespace {

constexpr LONG kStubType = 951;
constexpr GUID kCountedClass = qv::GuidFrom("0B8E5A7D-6C0F-4E86-9A52-3D7F4C1E2B90");

std::atomic<int> g_alive{0};
std::atomic<int> g_destroyed{0};

// An extension object that counts its lives.
class CountedExtension : public CComObjectRootEx<CComMultiThreadModel>, public IStubColumnPrefix {
 public:
  QV_INTERFACE_MAP_BEGIN(CountedExtension)
    QV_INTERFACE(IStubColumnPrefix)
  QV_INTERFACE_MAP_END()
  CountedExtension() { ++g_alive; }
  ~CountedExtension() {
    --g_alive;
    ++g_destroyed;
  }
  HRESULT GetColumnPrefix(BSTR*) override { return E_NOTIMPL; }
};

class StubLifecycle : public KeyEntitiesAtTheGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KeyEntitiesAtTheGateway::SetUp());
    keyTypes_ = SetObjectTypeTable(&types_);
    RegisterStubFactoryClasses();
    g_alive = 0;
    g_destroyed = 0;
  }
  void TearDown() override {
    UnregisterStubFactoryClasses();
    SetObjectTypeTable(keyTypes_);
    KeyEntitiesAtTheGateway::TearDown();
  }
  static std::shared_ptr<CItemBinding> Binding() {
    auto binding = std::make_shared<CItemBinding>();
    binding->services = std::make_shared<FakeEntityServices>();
    return binding;
  }

  FixedTypeTable types_{{TypeRecord(kStubType, u"FOLDERS", u"FL_ID", kTreeFactoryKind)}};
  IObjectTypeTable* keyTypes_ = nullptr;
  RegisteredExtensionClass<CountedExtension> counted_{kCountedClass};
};

TEST_F(StubLifecycle, ANewTreeStubHoldsNothingAndHasFetchedNothing) {
  QvBaseTreeFieldStub stub(Binding());
  EXPECT_EQ(stub.Kind(), StubKind::kTree);
  EXPECT_EQ(stub.Descriptor(), nullptr);
  CComPtr<IUnknown> contract;
  EXPECT_EQ(stub.QueryContract(IEntityStubExtension::kIid, reinterpret_cast<void**>(&contract)), E_NOINTERFACE);
  EXPECT_FALSE(contract);
  EXPECT_FALSE(stub.Services());
  // No column text is kept, and none can be asked for without an extension.
  EXPECT_TRUE(stub.GetNameColumn().IsEmpty());
  EXPECT_TRUE(stub.GetOwnerIdColumn().IsEmpty());
  EXPECT_EQ(g_alive, 0);
}

TEST_F(StubLifecycle, TheExtensionObjectsOfAStubGoWithItExactlyOnce) {
  OfferedClasses offered;
  offered.entities[kStubType] = kCountedClass;
  offered.factories[kStubType] = kCountedClass;
  InstallExtension(Link(), offered);

  {
    auto stub = std::make_shared<QvBaseTreeFieldStub>(Binding());
    // The counted object lacks the tree contracts: the entity is refused,
    // but holds what it made until it goes.
    EXPECT_EQ(stub->InitializeExtensions(kStubType, Link()), E_NOINTERFACE);
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(counted_.created, 1);
  }
  EXPECT_EQ(g_alive, 0);
  EXPECT_EQ(g_destroyed, 1);

  {
    CComPtr<IUnknown> factory;
    ASSERT_EQ(CreateFactoryObjectOfClass(*FindFactoryClass(u"QvBaseTreeFactoryStub"), &factory), S_OK);
    CComPtr<IFactoryTemplate> bindable;
    ASSERT_EQ(factory->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&bindable)), S_OK);
    CFactoryTemplateCore& core = bindable->Core();
    core.SetFieldType(types_.FindByNumber(kStubType));
    ASSERT_EQ(core.InitializeFactory(-1, Key(-1), false, Link()), S_OK);
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(counted_.created, 2);
  }
  EXPECT_EQ(g_alive, 0);
  EXPECT_EQ(g_destroyed, 2);
}

}  // namespace
}  // namespace qv::testing
