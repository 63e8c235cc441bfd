// The project's modules: loaded from "Modules", read and changed through
// the collection and the module objects, their change text, and the
// groups that see them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/entities/customization/customization_service.h"
#include "client/idl/customization_modules.h"
#include "platform/automation/bstr.h"
#include "tests/client/entities/customization/permissions/permissions_fixture.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::gateway::PermissionRow;
using qv::testing::LoadedCustomization;
using qv::testing::PermissionMakers;
using qv::testing::PermissionSession;

// The rows come out of number order and number 2 comes twice, so a load has to sort them and drop
// the later duplicate. The masks are hexadecimal with group 0 at the highest bit of the first
// digit: "A" is 1010, groups 0 and 2.
std::vector<PermissionRow> Modules() {
  return {
      {{u"MD_ID", u"2"}, {u"MD_NAME", u"Defects"}, {u"MD_GUID", u"{G2}"}, {u"MD_DESC", u"Bugs"},
       {u"MD_VISIBLE", u"A"}, {u"MD_ORDER", u"20"}},
      {{u"MD_ID", u"1"}, {u"MD_NAME", u"Requirements"}, {u"MD_VISIBLE", u"000000001"}, {u"MD_ORDER", u"10"}},
      {{u"MD_ID", u"2"}, {u"MD_NAME", u"Second two"}},  // the first module of a number stays
  };
}

// The members are destroyed in reverse order, so the modules face and the customization go before
// the server, the session and the makers they were built on.
class ModulesTest : public ::testing::Test {
 protected:
  // The section has to be served before LoadedCustomization is made, since making it loads the
  // project. A constructor cannot use ASSERT, so a failed load leaves modules_ null and each test
  // checks it first.
  ModulesTest() {
    session_.OpenCustomization();
    server_.SetSection(u"Modules", u"m1", qv::gateway::ModulesData(Modules()));
    customization_ = std::make_unique<LoadedCustomization>(server_, session_.link, LoadedCustomization::Made::kWithService);
    CComPtr<IDispatch> object;
    EXPECT_EQ(customization_->core->GetSection(u"Modules", u"Customization modules", &object), S_OK);
    if (object) object->QueryInterface(IID_ICustomizationModules3, reinterpret_cast<void**>(&modules_));
  }
  CComPtr<IModule> Module(LONG id) {
    CComPtr<IModule> module;
    EXPECT_EQ(modules_->get_Module(id, &module), S_OK);
    return module;
  }
  std::u16string Changes() {
    CBstr text;
    EXPECT_EQ(customization_->core->SectionObject(u"Modules")->GetChanges(text), S_OK);
    return text.Str();
  }
  bool Changed() {
    VARIANT_BOOL changed = VARIANT_FALSE;
    EXPECT_EQ(customization_->core->SectionObject(u"Modules")->IsChanged(&changed), S_OK);
    return changed != VARIANT_FALSE;
  }

  PermissionMakers makers_;
  PermissionSession session_{{u"alice", u"1", false}};
  qv::gateway::CustomizationServer server_;
  std::unique_ptr<LoadedCustomization> customization_;
  CComPtr<ICustomizationModules3> modules_;
};

TEST_F(ModulesTest, LoadsTheModulesByNumber) {
  ASSERT_TRUE(modules_);
  CComPtr<IList> numbers;
  ASSERT_EQ(modules_->get_Modules(&numbers), S_OK);
  LONG count = 0;
  numbers->get_Count(&count);
  // Three rows give two modules, the second row of number 2 being dropped.
  ASSERT_EQ(count, 2);
  // List positions count from 1, and here they match the module numbers, which come in ascending
  // order although the rows came as 2, 1, 2.
  for (LONG i = 1; i <= 2; ++i) {
    VARIANT item;
    VariantInit(&item);
    numbers->get_Item(i, &item);
    EXPECT_EQ(item.vt, VT_I4);
    EXPECT_EQ(item.lVal, i);
  }
  BSTR name = nullptr;
  ASSERT_EQ(modules_->get_Name(2, &name), S_OK);
  EXPECT_EQ(qv::BstrView(name), u"Defects");
  SysFreeString(name);
  LONG order = 0;
  Module(1)->get_Order(&order);
  EXPECT_EQ(order, 10);
  // Groups 0 and 2; of a longer mask only the first 32 groups count.
  LONG visible = 0;
  ASSERT_EQ(modules_->get_Visible(2, &visible), S_OK);
  // The number has group 0 at its lowest bit, the reverse of the mask: groups 0 and 2 give 1 + 4 =
  // 5.
  EXPECT_EQ(visible, 5);
  ASSERT_EQ(modules_->get_Visible(1, &visible), S_OK);
  // The only set bit of "000000001" is the last one of the ninth digit, group 8 * 4 + 3 = 35,
  // which a 32-bit number cannot show.
  EXPECT_EQ(visible, 0);
  // An unknown number: S_FALSE, the out value cleared.
  EXPECT_EQ(modules_->get_Visible(9, &visible), S_FALSE);
  EXPECT_EQ(visible, 0);
  CComPtr<IModule> none;
  EXPECT_EQ(modules_->get_Module(9, &none), S_FALSE);
  EXPECT_FALSE(none);
  EXPECT_FALSE(Changed());
  EXPECT_EQ(Changes(), u"");
}

TEST_F(ModulesTest, PutsThroughTheCollectionSkipEqualTexts) {
  ASSERT_TRUE(modules_);
  BSTR same = qv::AllocBstr(u"  defects ");
  // The collection compares with outer blanks and letter case ignored, so "  defects " equals
  // "Defects" and the put succeeds without marking the module.
  EXPECT_EQ(modules_->put_Name(2, same), S_OK);
  SysFreeString(same);
  EXPECT_FALSE(Changed());
  // Through the module the same value marks it.
  BSTR equal = qv::AllocBstr(u"Defects");
  EXPECT_EQ(Module(2)->put_Name(equal), S_OK);
  SysFreeString(equal);
  EXPECT_TRUE(Changed());
  BSTR other = qv::AllocBstr(u"Requests");
  EXPECT_EQ(modules_->put_Name(9, other), S_FALSE);
  SysFreeString(other);
}

TEST_F(ModulesTest, AnOrderChangeIsSentWithoutTheOrder) {
  ASSERT_TRUE(modules_);
  ASSERT_EQ(Module(1)->put_Order(99), S_OK);
  CFrec record{CBstr(Changes())};
  ASSERT_EQ(record.ReadRecord(), 1);
  std::vector<std::u16string> entries;
  for (int i = 0; i < record.GetCount(); ++i) entries.push_back(record.GetNameAt(i).Str() + u"=" + record.GetValueAt(i).Str());
  // A changed module is written with its other columns, not just the changed one; columns the
  // server left out, here the GUID and the description, are written empty.
  const std::vector<std::u16string> expected = {u"MD_ID=1", u"MD_NAME=Requirements", u"MD_GUID=", u"MD_DESC=",
                                                u"MD_VISIBLE=000000001"};
  EXPECT_EQ(entries, expected);
  // Module 2 was not changed, so no second record follows.
  EXPECT_NE(record.ReadRecord(), 1);
}

TEST_F(ModulesTest, Visibility) {
  ASSERT_TRUE(modules_);
  // The number Visible gives, put back, changes nothing.
  ASSERT_EQ(modules_->put_Visible(2, 5), S_OK);
  EXPECT_FALSE(Changed());
  // Groups 0 and 1 set; group 2, above the number's highest bit, stays.
  ASSERT_EQ(modules_->put_Visible(2, 3), S_OK);
  BSTR mask = nullptr;
  Module(2)->get_Visible(&mask);
  // The mask was "A", 1010. The number 3 has bits 0 and 1, so it sets groups 0 and 1 and decides
  // nothing above bit 1; group 2 keeps its bit, which gives 1110, "E".
  EXPECT_EQ(qv::BstrView(mask), u"E");
  SysFreeString(mask);
  EXPECT_TRUE(Changed());

  // 1 is not VARIANT_TRUE: the group's bit is cleared.
  session_.Groups().Group(0, u"Admins");
  VARIANT group;
  VariantInit(&group);
  group.vt = VT_I4;
  group.lVal = 0;
  // VARIANT_TRUE is -1. Group 0 still sees the module from the put above, so the false read back
  // comes from this call.
  ASSERT_EQ(modules_->put_IsVisibleForGroup(2, group, 1), S_OK);
  VARIANT_BOOL sees = VARIANT_TRUE;
  ASSERT_EQ(modules_->get_IsVisibleForGroup(2, group, &sees), S_OK);
  EXPECT_EQ(sees, VARIANT_FALSE);
  ASSERT_EQ(modules_->put_IsVisibleForGroup(2, group, VARIANT_TRUE), S_OK);
  ASSERT_EQ(modules_->get_IsVisibleForGroup(2, group, &sees), S_OK);
  EXPECT_EQ(sees, VARIANT_TRUE);
  // A group name that names no group.
  VARIANT unknown;
  VariantInit(&unknown);
  unknown.vt = VT_BSTR;
  unknown.bstrVal = qv::AllocBstr(u"Nobody");
  EXPECT_EQ(modules_->get_IsVisibleForGroup(2, unknown, &sees), static_cast<HRESULT>(0x80040000u + 5100));
  EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"Failed to find user group.");
  VariantClear(&unknown);
  // Nor a number no group has.
  group.lVal = 7;
  // Group 0 is the one group this test has registered, so 7 fails as the unknown name did. The
  // module's own put below takes a bare number and reports range errors instead.
  EXPECT_EQ(modules_->put_IsVisibleForGroup(2, group, VARIANT_TRUE), static_cast<HRESULT>(0x80040000u + 5100));
  // No mask holds a negative group, nor one beyond the last a mask holds.
  EXPECT_EQ(Module(2)->put_VisibleForGroup(-1, VARIANT_TRUE), static_cast<HRESULT>(0x80040000u + 1002));
  EXPECT_EQ(Module(2)->put_VisibleForGroup(512, VARIANT_TRUE), static_cast<HRESULT>(0x80040000u + 1480));
}

TEST_F(ModulesTest, TheGroupsThatSeeAModule) {
  ASSERT_TRUE(modules_);
  session_.Groups().Group(0, u"Admins");
  session_.Groups().Group(2, u"QA");
  const auto service = customization_->service;
  ASSERT_TRUE(service);
  // The service and the collection must give the same list. Mask "A" names groups 0 and 2, both
  // registered above, so the second entry is group 2.
  for (const bool throughService : {true, false}) {
    CComPtr<IList> groups;
    if (throughService) {
      ASSERT_EQ(service->ModuleGroups(2, &groups), S_OK);
    } else {
      ASSERT_EQ(modules_->get_VisibleForGroups(2, &groups), S_OK);
    }
    LONG count = 0;
    groups->get_Count(&count);
    ASSERT_EQ(count, 2);
    VARIANT second;
    VariantInit(&second);
    groups->get_Item(2, &second);
    EXPECT_EQ(session_.Groups().IdOf(second.pdispVal), 2);
    VariantClear(&second);
  }
  // The module of a number, as extensions ask for it.
  CComPtr<IDispatch> module;
  ASSERT_EQ(service->Module(1, &module), S_OK);
  CComPtr<IModule> face;
  ASSERT_EQ(module->QueryInterface(IID_IModule, reinterpret_cast<void**>(&face)), S_OK);
  LONG id = 0;
  face->get_ID(&id);
  EXPECT_EQ(id, 1);
}

TEST_F(ModulesTest, AnEmptyDataKeepsTheModulesAHeaderAloneEmptiesThem) {
  ASSERT_TRUE(modules_);
  server_.SetSection(u"Modules", u"m2", u"");
  ASSERT_EQ(customization_->core->Load(), S_OK);
  CComPtr<IList> numbers;
  ASSERT_EQ(modules_->get_Modules(&numbers), S_OK);
  LONG count = 0;
  numbers->get_Count(&count);
  EXPECT_EQ(count, 2);
  // The new digest is taken over even though the empty data left both modules in place.
  EXPECT_EQ(customization_->core->DigestOf(u"Modules").Str(), u"m2");

  // Data with a header but no rows is a real answer of "no modules" and clears the collection,
  // unlike the empty text above.
  server_.SetSection(u"Modules", u"m3", qv::gateway::ModulesData({}));
  ASSERT_EQ(customization_->core->Load(), S_OK);
  // The pointer still holds the first list, which is let go before it is filled again.
  numbers.Release();
  ASSERT_EQ(modules_->get_Modules(&numbers), S_OK);
  numbers->get_Count(&count);
  EXPECT_EQ(count, 0);
}

}  // namespace
