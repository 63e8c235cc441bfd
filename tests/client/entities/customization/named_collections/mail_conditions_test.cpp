// Mail conditions: keys of name and type, adding, removing, restoring, the
// section text and the change records.
#include "client/entities/customization/named_collections/mail_conditions.h"
#include "tests/client/entities/customization/named_collections/named_fixture.h"

namespace qv::testing {
namespace {

// Each test starts from two conditions: alice, a user condition of type 0, and BG_STATUS, a field
// condition of type 1 that the section text marks with a leading "@". The section object loads and
// reports changes, while the tests edit through the automation face taken from it.
class MailConditions : public ::testing::Test {
 protected:
  void SetUp() override {
    section_ = customization::CCustomizationMailConditions::MakeSection();
    ASSERT_EQ(section_->LoadFromSection(NamedSection(
                  {u"MC_USER", u"MC_CONDITION"},
                  {{{u"MC_USER", u"alice"}, {u"MC_CONDITION", u"[Filter]A"}},
                   {{u"MC_USER", u"@BG_STATUS"}, {u"MC_CONDITION", u"[Filter]S"}}})),
              S_OK);
    CComPtr<IDispatch> object;
    ASSERT_EQ(section_->QueryDispatch(&object), S_OK);
    conditions_ = FaceOf<ICustomizationMailConditions>(object.get());
  }
  CComPtr<ICustomizationMailCondition> Add(std::u16string_view name, LONG type, std::u16string_view text,
                                           HRESULT* hr = nullptr) {
    CComPtr<IDispatch> made;
    const HRESULT result = conditions_->AddCondition(Bstr(name), type, Bstr(text), &made);
    if (hr) *hr = result;
    // A refused add leaves the pointer null, and FaceOf turns null into an empty face, so callers
    // can test the result itself for success.
    return FaceOf<ICustomizationMailCondition>(made.get());
  }
  std::vector<std::u16string> Changes() {
    CBstr text;
    EXPECT_EQ(section_->GetChanges(text), S_OK);
    return Records(text);
  }

  std::shared_ptr<customization::CCustomizationSection> section_;
  CComPtr<ICustomizationMailConditions> conditions_;
};

TEST_F(MailConditions, LoadsUserAndFieldConditions) {
  CComPtr<IDispatch> found;
  // The lookup ignores letter case and takes the name without the "@"; type 1 is what tells a
  // field from a user of that name.
  ASSERT_EQ(conditions_->get_Condition(Bstr(u"bg_status"), 1, &found), S_OK);
  const auto field = FaceOf<ICustomizationMailCondition>(found.get());
  EXPECT_EQ(TextOf(field.get(), &ICustomizationMailCondition::get_Name), u"BG_STATUS");
  EXPECT_EQ(TextOf(field.get(), &ICustomizationMailCondition::get_ConditionText), u"[Filter]S");
  EXPECT_TRUE(Changes().empty());
  // Changed, it is written back with its "@".
  ASSERT_EQ(field->put_ConditionText(Bstr(u"[Filter]S")), S_OK);
  // The put above used the text the condition already had, yet a record appears: the put marks the
  // condition without comparing. Alice was not touched and so has no record.
  EXPECT_EQ(Changes(), (std::vector<std::u16string>{u"MC_USER=@BG_STATUS,MC_CONDITION=[Filter]S"}));
  // DATA of a header alone: no condition.
  ASSERT_EQ(section_->LoadFromSection(NamedSection({u"MC_USER", u"MC_CONDITION"}, {})), S_OK);
  CComPtr<IList> all;
  conditions_->get_Conditions(&all);
  // Starting at -1 keeps a call that writes nothing from passing as a count of 0.
  LONG count = -1;
  all->get_Count(&count);
  EXPECT_EQ(count, 0);
}

TEST_F(MailConditions, AddingRefusals) {
  struct Case {
    std::u16string name;
    LONG type;
    Error error;
  } cases[] = {
      {u"ALICE", 0, {1002u, u"Mail condition with the specified name already exists."}},
      {u"   ", 0, {5100u, u"Invalid name of mail condition. The name cannot be empty."}},
  };
  for (const Case& c : cases) {
    HRESULT hr = S_OK;
    EXPECT_FALSE(Add(c.name, c.type, u"x", &hr));
    EXPECT_EQ(ProductErrorOf(hr), c.error);
  }
  // Another type is another key; a leading blank stays in the name.
  EXPECT_TRUE(Add(u"alice", 1, u"field"));
  // Only a name made wholly of blanks counts as empty: "   " is refused above, " bob" is taken as
  // it stands.
  const auto spaced = Add(u" bob", 0, u"b");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(TextOf(spaced.get(), &ICustomizationMailCondition::get_Name), u" bob");
  CComPtr<IDispatch> none;
  EXPECT_EQ(ProductErrorOf(conditions_->get_Condition(Bstr(u"carol"), 0, &none)),
            (Error{1850u, u"The mail condition for carol does not exist"}));
  EXPECT_EQ(ProductErrorOf(conditions_->RemoveCondition(Bstr(u"carol"), 0)),
            (Error{1850u, u"The mail condition for carol does not exist"}));
}

TEST_F(MailConditions, RemovedConditionsStayAndComeBackWithTheirText) {
  ASSERT_EQ(conditions_->RemoveCondition(Bstr(u"Alice"), 0), S_OK);
  // Removing a condition that is already removed succeeds again and, as the single record below
  // shows, adds no second record.
  ASSERT_EQ(conditions_->RemoveCondition(Bstr(u"Alice"), 0), S_OK);
  VARIANT_BOOL exists = VARIANT_FALSE;
  conditions_->get_ConditionExist(Bstr(u"alice"), 0, &exists);
  EXPECT_EQ(exists, VARIANT_TRUE);
  // The record spells the name as it was loaded, "alice", not as the caller wrote it.
  EXPECT_EQ(Changes(), (std::vector<std::u16string>{u"MC_USER=alice,MC_CONDITION=[Filter]A,Deleted=Y"}));
  const auto back = Add(u"alice", 0, u"[Filter]New");
  ASSERT_TRUE(back);
  // Adding a removed name restores the old condition, so the text passed to the add is dropped.
  // The condition then counts as updated, no longer as deleted.
  EXPECT_EQ(TextOf(back.get(), &ICustomizationMailCondition::get_ConditionText), u"[Filter]A");
  VARIANT_BOOL flag = VARIANT_TRUE;
  back->get_Deleted(&flag);
  EXPECT_EQ(flag, VARIANT_FALSE);
  back->get_Updated(&flag);
  EXPECT_EQ(flag, VARIANT_TRUE);
  VARIANT_BOOL changed = VARIANT_FALSE;
  section_->IsChanged(&changed);
  EXPECT_EQ(changed, VARIANT_TRUE);
}

}  // namespace
}  // namespace qv::testing
