// The field metadata and permission services over a project's real field
// metadata, as the handlers of the metadata are handed them.
#include <gtest/gtest.h>

#include "client/framework/extensions/extension_service_provider.h"
#include "tests/client/framework/fields/fields_fixture.h"

namespace qv::testing {
namespace {

class MetadataServices : public ::testing::Test {
 protected:
  MetadataServices() {
    InstallExtensions();  // over the fixture's stand-in provider
    session.customization->rows = {Field(u"BG_SUMMARY", u"BUG"), Field(u"BG_STATUS", u"BUG"),
                                   Field(u"RQ_NAME", u"REQ")};
    CComPtr<IUnknown> services;
    EXPECT_EQ(session.link.GetExtensionServiceProvider(&services), S_OK);
    if (services) services->QueryInterface(IExtensionServiceProvider::kIid, reinterpret_cast<void**>(&provider));
  }
  ~MetadataServices() override { SetExtensionRegistryLoader({}); }

  FieldsSession session;
  CComPtr<IExtensionServiceProvider> provider;
};

TEST_F(MetadataServices, FieldPropertiesAndListsOfTheProject) {
  ASSERT_NE(provider.get(), nullptr);
  CComPtr<ISystemFieldService> fields;
  ASSERT_EQ(provider->get_SystemFieldService(&fields), S_OK);
  BSTR field = SysAllocString(u"bg_summary");
  BSTR property = SysAllocString(u"SF_TABLE_NAME");
  BSTR value = nullptr;
  EXPECT_EQ(fields->get_FieldProperty(field, property, &value), S_OK);
  EXPECT_EQ(std::u16string(value ? value : u""), u"BUG");
  SysFreeString(value);
  BSTR query = SysAllocString(u"{\r\nSF_TABLE_NAME:BUG\r\n}\r\n");
  BSTR list = nullptr;
  EXPECT_EQ(fields->get_FieldList(query, &list), S_OK);
  EXPECT_EQ(std::u16string(list ? list : u""), u"BG_SUMMARY;BG_STATUS");
  for (BSTR text : {field, property, query, list}) SysFreeString(text);
}

TEST_F(MetadataServices, PermissionChecksAreTheCustomizations) {
  ASSERT_NE(provider.get(), nullptr);
  CComPtr<ICustomizationPermissionService> permissions;
  ASSERT_EQ(provider->get_CustomizationPermission(&permissions), S_OK);
  session.customization->failing = "CheckCanAddItem";
  session.customization->failOn = static_cast<HRESULT>(0x80040000u + 1421);
  BSTR table = SysAllocString(u"BUG");
  EXPECT_EQ(permissions->VerifyAddItem(table), static_cast<HRESULT>(0x80040000u + 1421));
  EXPECT_EQ(permissions->VerifyRemoveItem(nullptr, table), S_OK);
  EXPECT_EQ(session.customization->grantTables, (std::vector<std::u16string>{u"BUG", u"BUG"}));
  // A removal is judged for the item asked about: where only an item's
  // owner may delete it, the permissions need the item.
  // The stand-in is only handed on and kept, never called.
  IDispatch* const object = session.customization->Entity(u"item:7");
  auto* const item = reinterpret_cast<IBaseField*>(object);
  session.customization->failing = "CheckCanRemoveItem";
  session.customization->failOn = E_ACCESSDENIED;
  EXPECT_EQ(permissions->VerifyRemoveItem(item, table), E_ACCESSDENIED);
  SysFreeString(table);
  EXPECT_EQ(session.customization->removedItems, (std::vector<IDispatch*>{nullptr, object}));
}

}  // namespace
}  // namespace qv::testing
