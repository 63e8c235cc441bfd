// The relations and metadata models and the entity attributes: kept as the
// server sent them, replaced by the next load.
#include <gtest/gtest.h>

#include "client/entities/customization/types/entity_attributes.h"
#include "client/entities/customization/types/model_sections.h"
#include "client/idl/customization_types.h"
#include "tests/client/entities/customization/types/types_fixture.h"
#include "tests/client/support/bstr_arg.h"

namespace {

using qv::testing::Arg;
using qv::testing::TypesTest;

// Checks that the relations text, the metadata text and the entity attributes reach a client as
// the served section carried them, and how a bad or a newer text changes them. SetUp loads the
// customization, the tests read the sections through their COM faces, and LoadFromSection is also
// called on the section objects held by core_, which shows its own return code. A reload works on
// the same section objects, so an interface obtained earlier answers with the new data.
class ModelSections : public TypesTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Load()); }
  // Flattens each attribute to id:name:default, so one vector comparison covers content and order.
  // Items count from 1, and VariantClear in each pass releases the reference that get_Item put in
  // the variant.
  static std::vector<std::u16string> AttributeNames(IList* list) {
    std::vector<std::u16string> names;
    LONG count = 0;
    list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      CComPtr<ICustomizationEntityAttribute> attribute;
      item.pdispVal->QueryInterface(IID_ICustomizationEntityAttribute, reinterpret_cast<void**>(&attribute));
      Arg id, name, value;
      attribute->get_ID(id.Out());
      attribute->get_Name(name.Out());
      attribute->get_DefaultValue(value.Out());
      names.push_back(id.Str() + u":" + name.Str() + u":" + value.Str());
      VariantClear(&item);
    }
    return names;
  }
};

TEST_F(ModelSections, TheModelsAreTheirDataAsItCame) {
  Arg text;
  ASSERT_EQ(SectionAs<ICustomizationRelations>(u"Relations")->get_RelationsModel(text.Out()), S_OK);
  EXPECT_EQ(text.Str(), u"<relations><relation from=\"REQ\" to=\"TEST\"/></relations>");
  ASSERT_EQ(SectionAs<ICustomizationEntitiesMetadata>(u"EntitiesMetadata")->get_EntitiesMetadataXml(text.Out()), S_OK);
  EXPECT_EQ(text.Str(), u"<entities><entity name=\"REQ\"/></entities>");
  EXPECT_EQ(core_->DigestOf(u"Relations").Str(), u"a6e03b18");

  // Called directly: an empty text and a text without a record empty it.
  const auto relations = std::dynamic_pointer_cast<qv::customization::types::CCustomizationRelations>(
      core_->SectionObject(u"Relations"));
  // The two bad texts fail differently: the empty one gives plain E_INVALIDARG, the one without a
  // record product error 5000.
  EXPECT_EQ(relations->LoadFromSection(CBstr()), E_INVALIDARG);
  EXPECT_EQ(relations->Digest().Str(), u"@$@");
  EXPECT_EQ(Error(relations->LoadFromSection(CBstr(u"no record"))),
            std::make_pair(5000u, std::u16string(u"Unexpected empty parameter.")));
  ASSERT_EQ(relations->get_RelationsModel(text.Out()), S_OK);
  EXPECT_EQ(text.Str(), u"");
}

TEST_F(ModelSections, EntityAttributesAreFoundByEntityInAnyCase) {
  const CComPtr<ICustomizationEntityAttributes> attributes =
      SectionAs<ICustomizationEntityAttributes>(u"EntityAttributes");
  CComPtr<IList> list;
  // S_FALSE is the answer with a list and without one, so a caller has to test the pointer: REQ
  // sets it, BUG leaves it null.
  ASSERT_EQ(attributes->GetEntityAttributes(Arg(u"req"), &list), S_FALSE);
  ASSERT_TRUE(list);
  // A record of two entries has an empty default value.
  EXPECT_EQ(AttributeNames(list.get()), (std::vector<std::u16string>{u"1:Priority:High", u"2:Risk:"}));
  CComPtr<IList> none;
  EXPECT_EQ(attributes->GetEntityAttributes(Arg(u"BUG"), &none), S_FALSE);
  EXPECT_FALSE(none);

  // REQ comes twice, first with one attribute and then with none; the expected 7:Owner:alice shows
  // that the empty second record doesn't displace the first.
  sections_.SetSection(u"EntityAttributes", u"a2",
                       qv::gateway::EntityAttributesData({{u"REQ", {{u"7", u"Owner", u"alice"}}}, {u"REQ", {}}}));
  ASSERT_EQ(Reload(), S_OK);
  CComPtr<IList> replaced;
  ASSERT_EQ(attributes->GetEntityAttributes(Arg(u"REQ"), &replaced), S_FALSE);
  EXPECT_EQ(AttributeNames(replaced.get()), (std::vector<std::u16string>{u"7:Owner:alice"}));
  // The list a client held keeps its attributes.
  EXPECT_EQ(AttributeNames(list.get()), (std::vector<std::u16string>{u"1:Priority:High", u"2:Risk:"}));

  const auto section = std::dynamic_pointer_cast<qv::customization::types::CCustomizationEntityAttributes>(
      core_->SectionObject(u"EntityAttributes"));
  EXPECT_EQ(section->LoadFromSection(CBstr()), E_INVALIDARG);
  // The refused empty text also drops what the reload brought: REQ had an attribute a moment ago
  // and now has no list.
  EXPECT_EQ(attributes->GetEntityAttributes(Arg(u"REQ"), &none), S_FALSE);
  EXPECT_FALSE(none);
}

}  // namespace
