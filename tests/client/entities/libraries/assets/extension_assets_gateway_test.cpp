// The asset faces of an entity of a type an extension declared, over the
// asset services the module installs (no stand-in): the entity comes from
// the connection's generic factory of its type, as a script reaches it, and
// its relations from the gateway's store.
#include <gtest/gtest.h>

#include "client/framework/stub_factories/stub_extension_contracts.h"
#include "client/framework/stub_factories/stub_factory.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/entity_shared_faces.h"
#include "platform/text/utf.h"
#include "tests/client/entities/libraries/assets/assets_fixture.h"
#include "tests/client/framework/shared_entity_faces/fake_extensions.h"

namespace qv::testing {
namespace {

constexpr LONG kGadgetType = 5301;
constexpr GUID kGadgetClass = qv::GuidFrom("6F0E3A52-8C1B-4D77-9E2A-1B5C0D4E7A31");
constexpr GUID kGadgetEntityClass = qv::GuidFrom("0D6B8E41-52A7-4C3F-8B19-7E4A2C9D5F60");

// The extension's contract of a gadget: it names the owner and name
// columns and leaves everything else to the entity.
class GadgetExtension : public CComObjectRootEx<CComMultiThreadModel>,
                        public IdleEntityContract,
                        public ISimpleKeyEntityStubExtension,
                        public IOwnedEntityStubExtension,
                        public IChildEntityStubExtension {
 public:
  QV_INTERFACE_MAP_BEGIN(GadgetExtension)
    QV_INTERFACE(IEntityStubExtension)
    QV_INTERFACE(ISimpleKeyEntityStubExtension)
    QV_INTERFACE(IOwnedEntityStubExtension)
    QV_INTERFACE(IChildEntityStubExtension)
  QV_INTERFACE_MAP_END()
  HRESULT GetCreationColumns(IUnknown*, BSTR* names) override {
    *names = nullptr;
    return S_FALSE;
  }
  HRESULT GetOwnerIdFieldName(IUnknown*, BSTR* name) override {
    *name = SysAllocString(u"XG_PARENT_ID");
    return S_OK;
  }
  HRESULT GetOwnerFactory(IUnknown*, IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetNameFieldName(IUnknown*, BSTR* name) override {
    *name = SysAllocString(u"XG_NAME");
    return S_OK;
  }
};

// Gadgets: a child type an extension declares, one row (4) in folder 1.
class ExtensionAssets : public AssetsAtTheGateway {
 protected:
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = AssetsAtTheGateway::FieldRows();
    const Properties plain = {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
    for (const char16_t* column : {u"XG_ID", u"XG_PARENT_ID", u"XG_NAME"}) {
      rows.push_back(Field(column, u"X_GADGETS", plain));
    }
    return rows;
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AssetsAtTheGateway::SetUp());
    previousTypes_ = SetObjectTypeTable(&CObjectTypeManager::Instance());
    ExtensionTypeDeclaration declared;
    declared.typeCode = kGadgetType;
    declared.tableName = CBstr(u"X_GADGETS");
    declared.keyColumn = CBstr(u"XG_ID");
    declared.clsid = kGadgetClass;
    declared.kind = kChildFactoryKind;
    ASSERT_NE(CObjectTypeManager::Instance().AddExtensionType(declared), nullptr);
    requests_->Update([](gateway::ProjectStore& store) {
      store.AddTable({u"X_GADGETS",
                      u"XG_ID",
                      {{u"XG_PARENT_ID", gateway::ColumnType::kNumber}, {u"XG_NAME", gateway::ColumnType::kText}},
                      u"",
                      u""});
      store.Insert(u"X_GADGETS", 4, {{u"XG_PARENT_ID", u"1"}, {u"XG_NAME", u"Gauge"}});
    });
    requests_->ServeSimpleKeyTables(gateway_, {{u"X_GADGETS", u"XG_PARENT_ID", u""}});
    RegisterStubFactoryClasses();
    InstallExtension(connectionObject_->Link(), OfferedClasses{{}, {{kGadgetType, kGadgetEntityClass}}, {}});
    ForgetSent();
  }
  void TearDown() override {
    UnregisterStubFactoryClasses();
    SetObjectTypeTable(previousTypes_);
    AssetsAtTheGateway::TearDown();
  }

  IObjectTypeTable* previousTypes_ = nullptr;
  RegisteredExtensionClass<GadgetExtension> gadgetClass_{kGadgetEntityClass};
};

TEST_F(ExtensionAssets, AnExtensionTypesRelationsComeFromTheInstalledService) {
  // Two tests use gadget 4; the gadget itself uses nothing.
  AddRelation(40, 1, u"TEST", 4, u"X_GADGETS");
  AddRelation(41, 3, u"TEST", 4, u"X_GADGETS");
  CRemApiLinkXPtr link = connectionObject_->Link();
  CComPtr<IDispatch> gadget;
  ASSERT_EQ(link.GetItemByTypeAndId(kGadgetType, 4, &gadget), S_OK)
      << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  CComPtr<_IEntityAssetRelations> relations;
  ASSERT_EQ(gadget->QueryInterface(_IEntityAssetRelations::kIid, reinterpret_cast<void**>(&relations)), S_OK);

  CComPtr<IList> usedBy;
  ASSERT_EQ(relations->GetUsedBy(&usedBy), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
  EXPECT_EQ(ItemIds(usedBy.get()), (std::vector<LONG>{40, 41}));
  // The type has no dependency indicator, so the server is asked, with the
  // extension's table as the asset's type.
  std::vector<Entries> sent = SentEntries(u"GetAssetRelations");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (Entries{{u"ASSET_ID", u"4"},
                              {u"ASSET_TYPE", u"X_GADGETS"},
                              {u"LIMIT", CBstr(qv::core::Settings().fetchRange).Str()},
                              {u"USEDBY", u"Y"}}));
  // The items are the relations as the store holds them, read from the
  // answer without a fetch of their own.
  ForgetSent();
  VARIANT first;
  VariantInit(&first);
  ASSERT_EQ(usedBy->get_Item(1, &first), S_OK);
  CComPtr<IBaseField> relation;
  ASSERT_EQ(first.vt, VT_DISPATCH);
  ASSERT_EQ(first.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&relation)), S_OK);
  VariantClear(&first);
  VARIANT owner;
  VariantInit(&owner);
  ASSERT_EQ(relation->get_Field(CBstr(u"ASR_OWNER_TYPE"), &owner), S_OK);
  EXPECT_EQ(std::u16string(qv::BstrView(owner.bstrVal)), u"TEST");
  VariantClear(&owner);
  EXPECT_TRUE(Sent(u"GetSimpleKeyEntity").empty());

  CComPtr<IList> using_;
  ForgetSent();
  ASSERT_EQ(relations->GetUsing(&using_), S_OK);
  EXPECT_TRUE(ItemIds(using_.get()).empty());
  sent = SentEntries(u"GetAssetRelations");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][1], (std::pair<std::u16string, std::u16string>{u"ASSET_TYPE", u"X_GADGETS"}));
}

}  // namespace
}  // namespace qv::testing
