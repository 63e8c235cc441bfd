// The server link's ways from a type code, table name or class identifier
// to a factory, over the registry of entity types: built-in types reach
// their own factory classes, extension types the generic factory of their
// kind with their record.
#include <gtest/gtest.h>

#include <string>

#include "client/core/factories/factory_registry.h"
#include "client/framework/types/object_type_manager.h"
#include "tests/client/core/server_session/session_fixture.h"
#include "tests/client/support/fake_factory.h"

namespace qv::testing {
namespace {

constexpr GUID kExtensionFactoryClsid = qv::GuidFrom("6C1E0B5A-3D14-4B8E-9F20-7A41C2D9E011");

const char16_t* const kClasses[] = {u"CTestFactory", u"QvBaseDependentFactoryStub", u"GenericQvBaseFactoryEXStub"};

class TypeFactories : public SessionFixture {
 protected:
  TypeFactories() : earlier_(SetObjectTypeTable(&types)) {
    for (const char16_t* cls : kClasses) {
      RegisterFactoryCreator(cls, [name = std::u16string(cls)](const EntityTypeInfo* record, IUnknown** out) {
        *out = static_cast<IBaseFactory3*>(new FakeFactory(name, record, S_OK));
        (*out)->AddRef();
        return S_OK;
      });
    }
    RegisterFactoryFieldTypeSetter(GiveFakeFieldType);
    LogIn(link);
    EXPECT_EQ(Connect(link, u"Types", u"Factories"), S_OK);
  }
  ~TypeFactories() override {
    link.DisconnectProject(false);
    RegisterFactoryFieldTypeSetter(nullptr);
    for (const char16_t* cls : kClasses) RegisterFactoryCreator(cls, nullptr);
    SetObjectTypeTable(earlier_);
  }

  CObjectTypeManager types;

 private:
  IObjectTypeTable* earlier_;
};

TEST_F(TypeFactories, BuiltInTypesByTableName) {
  CComPtr<IDispatch> test;
  ASSERT_EQ(link.GetFactoryByTableName(CBstr(u"TEST"), &test), S_OK);
  EXPECT_EQ(AsFake(test.get())->Class(), u"CTestFactory");
  CComPtr<IDispatch> none;
  EXPECT_EQ(link.GetFactoryByTableName(CBstr(u"test"), &none), E_INVALIDARG);
  // A built-in type without a factory class of its own has no generic
  // factory either: its class identifier is no extension's.
  EXPECT_EQ(link.GetFactoryByType(3, &none), E_NOTIMPL);
  EXPECT_EQ(none.get(), nullptr);
}

TEST_F(TypeFactories, AnExtensionTypeGetsTheGenericFactoryOfItsKind) {
  ExtensionTypeDeclaration declaration;
  declaration.typeCode = 600;
  declaration.tableName = u"X_NOTES";
  declaration.clsid = kExtensionFactoryClsid;
  declaration.keyColumn = u"XN_ID";
  declaration.kind = 3;
  const EntityTypeInfo* record = types.AddExtensionType(declaration);

  CComPtr<IDispatch> byType, byGuid, byTable;
  ASSERT_EQ(link.GetFactoryByType(600, &byType), S_OK);
  EXPECT_EQ(AsFake(byType.get())->Class(), u"QvBaseDependentFactoryStub");
  EXPECT_EQ(AsFake(byType.get())->Record(), record);
  EXPECT_TRUE(AsFake(byType.get())->Record()->checkOwnerPermission);
  ASSERT_EQ(link.GetFactoryByTypeGuid(kExtensionFactoryClsid, &byGuid), S_OK);
  ASSERT_EQ(link.GetFactoryByTableName(CBstr(u"X_NOTES"), &byTable), S_OK);
  EXPECT_EQ(byGuid.get(), byType.get());
  EXPECT_EQ(byTable.get(), byType.get());
}

}  // namespace
}  // namespace qv::testing
