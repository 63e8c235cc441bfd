// The customization's automation object: the section getters' errors, the
// questions over the permissions object's tables and the change walk.
#include <gtest/gtest.h>

#include <map>

#include "client/entities/customization/customization_object.h"
#include "client/idl/subject_tree.h"
#include "platform/automation/bstr.h"
#include "tests/client/entities/customization/customization_fixture.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::customization::CacheStore;
using qv::customization::CCustomization;
using qv::customization::CustomizationSetup;
using qv::testing::InProcessServer;
using qv::testing::RecordingSections;

// A permissions object over a fixed table list.
class FakeTables final : public qv::customization::CCustomizationSection,
                         public qv::customization::ICustomizationTables {
 public:
  FakeTables() : CCustomizationSection(*qv::customization::FindSection(u"Tables")) {}
  HRESULT QueryDispatch(IDispatch**) override { return E_NOTIMPL; }
  HRESULT RefreshFromAnswer(const CBstr&) override { return S_OK; }
  // Names come out in the order the test listed them, which the joined text of the entity tables
  // depends on.
  HRESULT TableNames(std::vector<CBstr>& tables) override {
    for (const auto& [name, properties] : tables_) tables.push_back(CBstr(name));
    return S_OK;
  }
  // An unknown table and a missing column both give a default CBstr, while a column set to an
  // empty text gives one made from that text. The label tests use both forms.
  CBstr TableProperty(const CBstr& table, std::u16string_view column) override {
    for (const auto& [name, properties] : tables_) {
      if (name != table.Str()) continue;
      const auto found = properties.find(std::u16string(column));
      return found == properties.end() ? CBstr() : CBstr(found->second);
    }
    return CBstr();
  }
  // A vector of pairs rather than a map, so that the tables keep the order given and are not
  // sorted by name.
  std::vector<std::pair<std::u16string, std::map<std::u16string, std::u16string>>> tables_;

 protected:
  void Clear() override {}
  // The server's data is ignored; the tables are the ones the maker put in.
  HRESULT LoadRows(qv::customization::SectionData&) override { return S_OK; }
};

class CustomizationObject : public ::testing::Test {
 protected:
  // Makers must be registered before this call, since the sections are made here. Its assertions
  // leave only this helper, so the tests wrap it in ASSERT_NO_FATAL_FAILURE.
  void Make() {
    CustomizationSetup setup;
    // The load is finished when the start call returns, so no getter has to wait for a worker. No
    // cache is set either.
    setup.backgroundLoad = false;
    core_ = std::make_shared<CCustomization>(std::make_unique<InProcessServer>(server_), setup);
    ASSERT_EQ(core_->InitSections(), S_OK);
    ASSERT_EQ(core_->StartAsyncLoad(), S_OK);
    CComPtr<IDispatch> object;
    ASSERT_EQ(CCustomizationObject::Create(core_, &object), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_ICustomization, reinterpret_cast<void**>(&customization_)), S_OK);
  }
  void WithTables(std::vector<std::pair<std::u16string, std::map<std::u16string, std::u16string>>> tables) {
    // The list is captured by value: the maker runs later, inside Make, when the parameter is
    // gone.
    qv::customization::RegisterSectionMaker(u"Tables", [tables]() {
      auto made = std::make_shared<FakeTables>();
      made->tables_ = tables;
      return made;
    });
  }
  // The registry outlives the test. Clearing it here also covers tests that stop at a fatal
  // failure.
  void TearDown() override { qv::customization::RegisterSectionMaker(u"Tables", {}); }

  qv::gateway::CustomizationServer server_;
  std::shared_ptr<CCustomization> core_;
  CComPtr<ICustomization> customization_;
};

TEST_F(CustomizationObject, GettersOfMissingSectionsNameTheirLabel) {
  ASSERT_NO_FATAL_FAILURE(Make());
  struct Case {
    HRESULT (ICustomization::*getter)(IDispatch**);
    const char16_t* text;
  };
  const Case cases[] = {
      {&ICustomization::get_Fields, u"Customization fields are not initialized."},
      {&ICustomization::get_Lists, u"Customization lists are not initialized."},
      {&ICustomization::get_UsersGroups, u"Users groups are not initialized."},
      {&ICustomization::get_Permissions, u"Permissions are not initialized."},
      {&ICustomization::get_KPITypes, u"KPI Types are not initialized."},
  };
  for (const Case& c : cases) {
    // Starts as a junk pointer, so the null checked below shows that a failing getter clears its
    // result.
    IDispatch* section = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(((*customization_).*c.getter)(&section), static_cast<HRESULT>(0x80040000u + 5200));
    EXPECT_EQ(section, nullptr);
    EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), c.text);
  }
  // A null result pointer is turned down with its own code, not with the error for a missing
  // section.
  EXPECT_EQ(customization_->get_Fields(nullptr), E_POINTER);
}

TEST_F(CustomizationObject, EntityDataTablesJoinTheLabelledTables) {
  // One table has no label and the other an empty one; neither counts as labelled.
  WithTables({{u"BUG", {}}, {u"TEST", {{u"TB_USER_LABEL", u""}}}});
  ASSERT_NO_FATAL_FAILURE(Make());
  BSTR text = nullptr;
  ASSERT_EQ(customization_->get_EntityDataTables(&text), S_OK);
  ASSERT_NE(text, nullptr);  // empty, not null
  EXPECT_EQ(qv::BstrView(text), u"");
  // The caller owns the returned string and frees it before the variable is used again.
  SysFreeString(text);

  // Commas separate the entries, so they cannot stay inside a label: "Defects," loses its last one
  // and "Req,Items" becomes "Req Items". RUN has no label and is left out.
  WithTables({{u"BUG", {{u"TB_USER_LABEL", u"Defects,"}}}, {u"REQ", {{u"TB_USER_LABEL", u"Req,Items"}}},
              {u"RUN", {}}});
  ASSERT_NO_FATAL_FAILURE(Make());
  ASSERT_EQ(customization_->get_EntityDataTables(&text), S_OK);
  EXPECT_EQ(qv::BstrView(text), u"BUG,Defects,REQ,Req Items");
  SysFreeString(text);
}

TEST_F(CustomizationObject, CustomizableTablesFollowTheirFlagOrTheFixedList) {
  // One table for each way through the rule. TEST is out by its N despite its label, BUG has no
  // flag and is in by the fixed list, MY_TABLE is in by a lower-case y, and OTHER has neither flag
  // nor a place in the list.
  WithTables({{u"TEST", {{u"TB_USER_LABEL", u"Tests"}, {u"TB_IS_CUSTOMIZABLE", u"N"}}},
              {u"BUG", {{u"TB_USER_LABEL", u"Defects"}}},
              {u"MY_TABLE", {{u"TB_USER_LABEL", u"Assets"}, {u"TB_IS_CUSTOMIZABLE", u"y"}}},
              {u"OTHER", {{u"TB_USER_LABEL", u"Other"}}}});
  ASSERT_NO_FATAL_FAILURE(Make());
  CComPtr<IList> tables;
  ASSERT_EQ(customization_->get_CustomizableEntitiesTables(&tables), S_OK);
  LONG count = 0;
  ASSERT_EQ(tables->get_Count(&count), S_OK);
  std::vector<std::u16string> seen;
  // The automation list counts from 1, so the last index is the count itself.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(tables->get_Item(i, &item), S_OK);
    CComPtr<ITableProperties> properties;
    ASSERT_EQ(item.pdispVal->QueryInterface(IID_ITableProperties, reinterpret_cast<void**>(&properties)), S_OK);
    BSTR name = nullptr;
    BSTR label = nullptr;
    properties->get_Name(&name);
    properties->get_UserLabel(&label);
    seen.push_back(std::u16string(qv::BstrView(label)) + u"=" + std::u16string(qv::BstrView(name)));
    SysFreeString(name);
    SysFreeString(label);
    // Gives up the item's reference to its object; the VARIANT has no destructor to do it.
    VariantClear(&item);
  }
  // Assets comes before Defects although BUG was listed before MY_TABLE, so the result does not
  // follow the order of the tables.
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"Assets=MY_TABLE", u"Defects=BUG"}));
}

TEST_F(CustomizationObject, IsChangedStopsAtTheFirstChangedSectionInItsOrder) {
  RecordingSections sections({u"Modules", u"Groups", u"Fields", u"Types"});
  ASSERT_NO_FATAL_FAILURE(Make());
  // Starts as true, so the false below must have been written by the call.
  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(customization_->get_IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
  EXPECT_EQ(sections[u"Fields"].isChangedCalls, 1);
  sections[u"Groups"].changed = true;
  ASSERT_EQ(customization_->get_IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);
  // The first walk asked all four sections once. The second asked Modules again, found Groups
  // changed and stopped there.
  EXPECT_EQ(sections[u"Modules"].isChangedCalls, 2);
  EXPECT_EQ(sections[u"Fields"].isChangedCalls, 1);  // after Groups: not asked
  // Asked last: once, by the walk that found nothing before it.
  EXPECT_EQ(sections[u"Types"].isChangedCalls, 1);
}

TEST_F(CustomizationObject, VersionsComeFromTheAnswerAndTheServer) {
  // Set before Make, because the version is taken from the answer to the load.
  server_.SetVersion(41);
  ASSERT_NO_FATAL_FAILURE(Make());
  BSTR version = nullptr;
  ASSERT_EQ(customization_->get_Version(&version), S_OK);
  EXPECT_EQ(qv::BstrView(version), u"41");
  SysFreeString(version);
  // The server moves on without a new load. The next call asks it directly and sees 42, where the
  // version checked above came from the loaded answer.
  server_.SetVersion(42);
  ASSERT_EQ(customization_->RetrieveServerVersion(&version), S_OK);
  EXPECT_EQ(qv::BstrView(version), u"42");
  SysFreeString(version);
}

}  // namespace
