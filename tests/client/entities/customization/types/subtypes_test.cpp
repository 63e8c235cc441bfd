// Entity subtypes: the look-ups of the types section, each subtype's typed
// fields and attributes, the entity subtype objects the store's collection
// hands out (bound to their subtype and let go by it), and a reload that
// loads the subtypes again.
#include <gtest/gtest.h>

#include "client/entities/customization/types/customization_types.h"
#include "client/idl/customization_types.h"
#include "client/idl/entity_subtypes.h"
#include "tests/client/entities/customization/types/types_fixture.h"
#include "tests/client/support/bstr_arg.h"

namespace {

using qv::gateway::FixtureEntity;
using qv::testing::Arg;
using qv::testing::TypesTest;

// Loads the sample customization and keeps the automation interface of its "Types" section in
// types_. Tests go in by two ways: types_ answers customization subtypes, while EntitySubtypes
// goes through CCustomizationTypes::Of for the entity subtype objects bound to them.
class Subtypes : public TypesTest {
 protected:
  // A failed ASSERT inside Load only returns from Load, so the wrapper is what stops SetUp from
  // asking an unloaded core_ for its section.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Load());
    types_ = SectionAs<ICustomizationTypes>(u"Types");
    ASSERT_TRUE(types_);
  }
  // The look-up answers a plain IDispatch, so the typed face is queried from it. A failed look-up
  // is recorded as a test failure and gives a null pointer; callers use the result directly and so
  // should name only subtypes the sample holds.
  CComPtr<ICustomizationSubtype> Subtype(const char16_t* table, const char16_t* id) {
    CComPtr<IDispatch> object;
    EXPECT_EQ(types_->GetEntityCustomizationSubtype(Arg(table), Arg(id), &object), S_OK);
    CComPtr<ICustomizationSubtype> subtype;
    if (object) object->QueryInterface(IID_ICustomizationSubtype, reinterpret_cast<void**>(&subtype));
    return subtype;
  }
  // Taking the getter as a member pointer lets one helper read both get_ID and get_Name.
  static std::u16string Text(HRESULT (ICustomizationSubtype::*get)(BSTR*), ICustomizationSubtype* subtype) {
    Arg text;
    EXPECT_EQ((subtype->*get)(text.Out()), S_OK);
    return text.Str();
  }
  // The entity subtypes the store's collection of a table hands out.
  std::vector<CComPtr<IEntitySubtype>> EntitySubtypes(const char16_t* table) {
    std::shared_ptr<ISubtypeCollection> collection;
    EXPECT_EQ(qv::customization::types::CCustomizationTypes::Of(core_)->Subtypes(CBstr(table), collection), S_OK);
    LONG count = 0;
    EXPECT_EQ(collection->Count(&count), S_OK);
    std::vector<CComPtr<IEntitySubtype>> items;
    // The collection counts from 1, so the loop runs up to and including count.
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      EXPECT_EQ(collection->Item(i, &item), S_OK);
      CComPtr<IEntitySubtype> subtype;
      // The query takes a reference of its own, so the entity subtype outlives both the
      // VariantClear below and the collection, which goes at the end of this helper.
      item.pdispVal->QueryInterface(IEntitySubtype::kIid, reinterpret_cast<void**>(&subtype));
      CBstr name;
      // The name the collection gives an item is the subtype's ID, such as MANUAL, not its display
      // name Manual.
      EXPECT_EQ(collection->Name(item.pdispVal, name), S_OK);
      Arg id;
      subtype->get_ID(id.Out());
      EXPECT_EQ(name.Str(), id.Str());
      VariantClear(&item);
      items.push_back(subtype);
    }
    return items;
  }
  CComPtr<ICustomizationTypes> types_;
};

TEST_F(Subtypes, AreFoundByTableAndIdWithTheirDefault) {
  CComPtr<IList> list;
  ASSERT_EQ(types_->GetEntityCustomizationSubtypes(Arg(u"TEST"), &list), S_OK);
  LONG count = 0;
  list->get_Count(&count);
  std::vector<std::u16string> ids;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    list->get_Item(i, &item);
    CComPtr<ICustomizationSubtype> subtype;
    item.pdispVal->QueryInterface(IID_ICustomizationSubtype, reinterpret_cast<void**>(&subtype));
    ids.push_back(Text(&ICustomizationSubtype::get_ID, subtype.get()));
    VariantClear(&item);
  }
  // The list comes in the order of the IDs, not of the sample's records: FLOW is the third record
  // there but the first here.
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"FLOW", u"MANUAL", u"QUICKTEST_TEST"}));

  CComPtr<IDispatch> fallback;
  ASSERT_EQ(types_->GetDefaultSubtype(Arg(u"TEST"), &fallback), S_OK);
  CComPtr<ICustomizationSubtype> manual;
  fallback->QueryInterface(IID_ICustomizationSubtype, reinterpret_cast<void**>(&manual));
  EXPECT_EQ(Text(&ICustomizationSubtype::get_Name, manual.get()), u"Manual");

  // Names of tables and ids are compared exactly.
  CComPtr<IDispatch> none;
  // Each pair differs from an existing subtype only in the case of one part, the table in the
  // first and the ID in the second.
  for (const auto& [table, id] : {std::pair{u"test", u"MANUAL"}, std::pair{u"TEST", u"manual"}}) {
    EXPECT_EQ(Error(types_->GetEntityCustomizationSubtype(Arg(table), Arg(id), &none)),
              std::make_pair(5100u, std::u16string(u"The specified subtype does not exist.")));
  }
  // A table without subtypes is no error: the list is there but empty.
  ASSERT_EQ(types_->GetEntityCustomizationSubtypes(Arg(u"BUG"), &list), S_OK);
  list->get_Count(&count);
  EXPECT_EQ(count, 0);
  // S_OK does not promise a default subtype, so a caller has to test the pointer as well.
  EXPECT_EQ(types_->GetDefaultSubtype(Arg(u"BUG"), &none), S_OK);
  EXPECT_FALSE(none);
}

TEST_F(Subtypes, HoldTheirListedAndCrossSubtypeFieldsAndAttributes) {
  const CComPtr<ICustomizationSubtype> scripted = Subtype(u"TEST", u"QUICKTEST_TEST");
  CComPtr<IDispatch> field;
  // Not listed, but the table's fields of every subtype are its own.
  EXPECT_EQ(scripted->GetField(Arg(u"TS_NAME"), &field), S_OK);
  EXPECT_EQ(scripted->GetField(Arg(u"TS_SUBJECT"), &field), S_OK);
  // SampleFields gives TS_STEPS without the cross-subtype flag, so a subtype has it only by
  // listing it: MANUAL does, QUICKTEST_TEST does not. TS_NAME and TS_SUBJECT carry the flag and
  // are found above.
  EXPECT_EQ(Error(scripted->GetField(Arg(u"TS_STEPS"), &field)),
            std::make_pair(5100u, std::u16string(u"The specified field does not exist.")));
  EXPECT_EQ(Subtype(u"TEST", u"MANUAL")->GetField(Arg(u"TS_STEPS"), &field), S_OK);

  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(scripted->GetAttributeValue(Arg(u"2"), &value), S_OK);
  EXPECT_EQ(CBstr::FromVariant(value), u"remote");
  VariantClear(&value);
  ASSERT_EQ(scripted->GetAttributeValueByName(Arg(u"SUPPORTS_STEPS"), &value), S_OK);
  EXPECT_EQ(CBstr::FromVariant(value), u"N");
  VariantClear(&value);
  // Unlike a missing field, a missing attribute is answered with S_FALSE, which SUCCEEDED lets
  // through. The clear above left the value VT_EMPTY, and it must still be so after the call.
  EXPECT_EQ(scripted->GetAttributeValue(Arg(u"9"), &value), S_FALSE);
  EXPECT_EQ(value.vt, VT_EMPTY);
}

TEST_F(Subtypes, TheStoresCollectionHandsOutOneBoundEntitySubtypeEach) {
  const auto first = EntitySubtypes(u"TEST");
  ASSERT_EQ(first.size(), 3u);
  // The first list is still held here, so equal pointers below mean the same objects and not
  // addresses used again after a release.
  const auto second = EntitySubtypes(u"TEST");
  Arg name;
  // Index 1 is MANUAL because the collection follows the ID order FLOW, MANUAL, QUICKTEST_TEST.
  ASSERT_EQ(first[1]->get_Name(name.Out()), S_OK);
  EXPECT_EQ(name.Str(), u"Manual");
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].get(), second[i].get());
  // The entity subtype answers what its customization subtype holds (its
  // fields come from its table's factory, which this project has not).
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(first[2]->GetAttributeValue(Arg(u"2"), &value), S_OK);
  EXPECT_EQ(CBstr::FromVariant(value), u"remote");
  VariantClear(&value);
}

// Both kinds of objects are taken before the reload and held across it, so the test can tell a
// subtype loaded again in place from one that is gone.
TEST_F(Subtypes, AReloadLoadsKeptSubtypesAgainAndRetiresGoneOnes) {
  const auto before = EntitySubtypes(u"TEST");
  const CComPtr<ICustomizationSubtype> flow = Subtype(u"TEST", u"FLOW");
  std::vector<FixtureEntity> entities = qv::gateway::SampleSubtypes();
  // The erase takes the third record, which leaves MANUAL at index 0 for the rename that follows.
  entities[0].subtypes.erase(entities[0].subtypes.begin() + 2);  // FLOW
  entities[0].subtypes[0].name = u"Manual test";
  entities[0].subtypes.push_back({u"VAPI", u"API", {}, {}});
  entities.push_back({u"BUG", u"", {}});
  // The server made by Load refers to sections_, so the data set here is what the existing core_
  // gets when Reload asks again.
  sections_.SetSection(u"Types", u"t2", qv::gateway::TypesData(qv::gateway::SampleReqTypes(), entities));
  ASSERT_EQ(Reload(), S_OK);

  Arg text;
  // In ID order before[0] is FLOW. Its pointer stays valid because the test holds it, but the
  // calls answer E_FAIL.
  EXPECT_EQ(before[0]->get_ID(text.Out()), E_FAIL) << "FLOW is gone";
  EXPECT_EQ(flow->get_Name(text.Out()), E_FAIL);
  ASSERT_EQ(before[1]->get_Name(text.Out()), S_OK);
  EXPECT_EQ(text.Str(), u"Manual test");
  const auto after = EntitySubtypes(u"TEST");
  // One subtype went and one came, so there are three again: MANUAL, QUICKTEST_TEST and VAPI, with
  // VAPI last at index 2.
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].get(), before[1].get()) << "MANUAL keeps its entity subtype";
  ASSERT_EQ(after[2]->get_Name(text.Out()), S_OK);
  EXPECT_EQ(text.Str(), u"API");
  // A table with only its default record has no subtypes and no default.
  CComPtr<IDispatch> none;
  EXPECT_EQ(types_->GetDefaultSubtype(Arg(u"BUG"), &none), S_OK);
  EXPECT_FALSE(none);
  // Once the retired subtype is let go, its entity subtype still answers
  // E_FAIL rather than reaching a subtype that is no more.
  CComPtr<IList> list;
  ASSERT_EQ(types_->GetEntityCustomizationSubtypes(Arg(u"TEST"), &list), S_OK);
  EXPECT_EQ(before[0]->get_ID(text.Out()), E_FAIL);
}

}  // namespace
