// A customization field: change detection, the step twin, the group masks
// and the row the commit sends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "client/framework/fields/system_field_columns.h"
#include "tests/client/entities/customization/fields/fields_fixture.h"

namespace {

using qv::testing::Bstr;
using qv::testing::FieldRow;
using qv::testing::FieldsTest;
using qv::testing::ProductErrorOf;
using qv::testing::TextOf;

class CustomizationField : public FieldsTest {
 protected:
  // These rows cover each twin case: ST_USER_03 pairs with DS_USER_03, st_other with DS_OTHER,
  // ST_ALONE has no counterpart, and BG_A is in a table outside the pairing. Tests that call Load
  // again work on their own rows instead.
  void SetUp() override {
    ASSERT_EQ(Load({FieldRow(u"STEP", u"ST_USER_03"), FieldRow(u"DESSTEPS", u"DS_USER_03"),
                    FieldRow(u"RUN", u"st_other"), FieldRow(u"DESSTEPS", u"DS_OTHER"), FieldRow(u"STEP", u"ST_ALONE"),
                    FieldRow(u"BUG", u"BG_A")}),
              S_OK);
  }
};

TEST_F(CustomizationField, ASetterPassesItsValueToTheStepTwin) {
  // An equal value changes nothing, here or on the twin.
  ASSERT_EQ(Field(u"STEP", u"ST_USER_03")->put_IsActive(VARIANT_TRUE), S_OK);
  // The rows load SF_IS_ACTIVE as Y and carry no SF_IS_REQUIRED, so both puts repeat the loaded
  // value.
  ASSERT_EQ(Field(u"STEP", u"ST_USER_03")->put_IsRequired(VARIANT_FALSE), S_OK);
  EXPECT_FALSE(Field(u"STEP", u"ST_USER_03")->IsUpdated());
  EXPECT_FALSE(Field(u"DESSTEPS", u"DS_USER_03")->IsUpdated());

  ASSERT_EQ(Field(u"STEP", u"ST_USER_03")->put_IsRequired(VARIANT_TRUE), S_OK);
  EXPECT_EQ(State(u"DESSTEPS", u"DS_USER_03").isRequired, VARIANT_TRUE);
  EXPECT_TRUE(Field(u"STEP", u"ST_USER_03")->IsUpdated());
  EXPECT_TRUE(Field(u"DESSTEPS", u"DS_USER_03")->IsUpdated());

  // From the design step the other way; the text family compares without
  // regard to case.
  ASSERT_EQ(Field(u"DESSTEPS", u"DS_USER_03")->put_EditMask(Bstr(u"###")), S_OK);
  EXPECT_EQ(State(u"STEP", u"ST_USER_03").editMask.Str(), u"###");
  ASSERT_EQ(Field(u"DESSTEPS", u"DS_USER_03")->put_EditStyle(Bstr(u"TreeCombo")), S_OK);
  // This spelling counts as equal to the one the twin passed over, so TreeCombo stays there; a
  // case-sensitive comparison would put treecombo in its place.
  ASSERT_EQ(Field(u"STEP", u"ST_USER_03")->put_EditStyle(Bstr(u"treecombo")), S_OK);
  EXPECT_EQ(State(u"DESSTEPS", u"DS_USER_03").editStyle.Str(), u"TreeCombo");

  // Only the column decides: a RUN field named "st..." pairs with DESSTEPS.
  ASSERT_EQ(Field(u"RUN", u"st_other")->put_IsKey(VARIANT_TRUE), S_OK);
  EXPECT_EQ(State(u"DESSTEPS", u"DS_OTHER").isKey, VARIANT_TRUE);

  // No twin: only the field changes.
  ASSERT_EQ(Field(u"STEP", u"ST_ALONE")->put_IsVerify(VARIANT_TRUE), S_OK);
  EXPECT_EQ(State(u"STEP", u"ST_ALONE").isVerify, VARIANT_TRUE);
}

// A setter hands a changed value to its twin, and the twin would hand it back; the equality check
// is what normally ends the exchange. NaN compares unequal to itself, so that check alone would
// never stop it, and the put below has to return all the same.
TEST_F(CustomizationField, AValueNeverEqualToItselfDoesNotBounceBetweenTheTwins) {
  VARIANT nan;
  VariantInit(&nan);
  nan.vt = VT_R8;
  nan.dblVal = std::numeric_limits<double>::quiet_NaN();
  ASSERT_EQ(Field(u"STEP", u"ST_USER_03")->put_RootId(nan), S_OK);
  const VARIANT twin = State(u"DESSTEPS", u"DS_USER_03").rootId.Get();
  EXPECT_EQ(twin.vt, VT_R8);
  EXPECT_TRUE(std::isnan(twin.dblVal));
}

TEST_F(CustomizationField, AFamilySetterKeepsItsValueWhenTheCustomizationIsOutOfReach) {
  // From here the context's Fields answers E_ACCESSDENIED, so a setter cannot look for a twin. The
  // Field and State helpers go to section_ directly and still work.
  context_->reachable = false;
  EXPECT_EQ(Field(u"STEP", u"ST_USER_03")->put_IsKeepValue(VARIANT_TRUE), E_ACCESSDENIED);
  EXPECT_EQ(State(u"STEP", u"ST_USER_03").isKeepValue, VARIANT_TRUE);
  EXPECT_TRUE(Field(u"STEP", u"ST_USER_03")->IsUpdated());
  // The edit mask is Updated only once the customization was reached.
  EXPECT_EQ(Field(u"BUG", u"BG_A")->put_EditMask(Bstr(u"9")), E_ACCESSDENIED);
  // The text is stored although the put failed; only the Updated mark is missing, so a commit
  // would leave this field out.
  EXPECT_EQ(State(u"BUG", u"BG_A").editMask.Str(), u"9");
  EXPECT_FALSE(Field(u"BUG", u"BG_A")->IsUpdated());
}

// Mask text is hexadecimal with group 0 as the top bit of the first digit, while in the integer
// group 0 is the lowest bit. So 1 becomes 8, 2 becomes 4, and 6 (groups 1 and 2) stays 6. The
// ninth digit of F0000000F holds groups 32 to 35, which a LONG cannot express: the grant-modify
// put drops them, the owner-sensible and new-bug puts keep them.
TEST_F(CustomizationField, IntegerMaskPutsReplaceOrKeepTheHighGroups) {
  const struct {
    HRESULT (CCustomizationField::*put)(BSTR);
    HRESULT (CCustomizationField::*putLong)(LONG);
    HRESULT (CCustomizationField::*get)(BSTR*);
    const char16_t* before;
    LONG value;
    const char16_t* after;
  } cases[] = {
      {&CCustomizationField::put_GrantModifyText, &CCustomizationField::put_GrantModifyMask,
       &CCustomizationField::get_GrantModifyText, u"F", 1, u"8"},
      {&CCustomizationField::put_GrantModifyText, &CCustomizationField::put_GrantModifyMask,
       &CCustomizationField::get_GrantModifyText, u"F0000000F", 1, u"8"},
      {&CCustomizationField::put_OwnerSensibleText, &CCustomizationField::put_OwnerSensibleMask,
       &CCustomizationField::get_OwnerSensibleText, u"F", 1, u"8"},
      {&CCustomizationField::put_OwnerSensibleText, &CCustomizationField::put_OwnerSensibleMask,
       &CCustomizationField::get_OwnerSensibleText, u"F0000000F", 1, u"80000000F"},
      {&CCustomizationField::put_VisibleForGroupsText, &CCustomizationField::put_VisibleForGroups,
       &CCustomizationField::get_VisibleForGroupsText, u"0", 6, u"6"},
      {&CCustomizationField::put_VisibleInNewBugText, &CCustomizationField::put_IsVisibleInNewBug,
       &CCustomizationField::get_VisibleInNewBugText, u"F0000000F", 2, u"40000000F"},
  };
  for (const auto& c : cases) {
    // The pointer Field returns is gone after this statement, so the reference relies on the
    // loaded collection to keep the field alive.
    CCustomizationField& field = *Field(u"BUG", u"BG_A");
    ASSERT_EQ((field.*c.put)(Bstr(c.before)), S_OK);
    // Clears the mark left by the text put, so the check below sees the integer put alone.
    field.put_Updated(VARIANT_FALSE);
    ASSERT_EQ((field.*c.putLong)(c.value), S_OK);
    BSTR mask = nullptr;
    ASSERT_EQ((field.*c.get)(&mask), S_OK);
    EXPECT_EQ(TextOf(mask), c.after);
    EXPECT_TRUE(field.IsUpdated());
    // The same value again changes nothing, as long as no group above 31
    // is set (the integer cannot say those).
    field.put_Updated(VARIANT_FALSE);
    ASSERT_EQ((field.*c.putLong)(c.value), S_OK);
    // Nine digits mean a group above 31 is still set, so repeating the value marks the field
    // again; 8 and 6 are single digits and stay unmarked.
    EXPECT_EQ(field.IsUpdated(), std::u16string_view(c.after).size() > 8) << c.value;
  }
}

TEST_F(CustomizationField, ANewDefectMaskOfZeroReadsAsEveryGroupWithoutBeingAChange) {
  ASSERT_EQ(Load({FieldRow(u"BUG", u"BG_A", {{u"SF_IS_VISIBLE_IN_NEW_BUG", u"0"}})}), S_OK);
  context_->allGroups = u"F8";
  // F8 covers groups 0 to 4, group 4 being the top bit of the second digit. The context knows just
  // 0 to 3 by default, so without this line group 4 would not resolve.
  context_->groups.push_back(4);
  CCustomizationField& field = *Field(u"BUG", u"BG_A");
  VARIANT group;
  group.vt = VT_I4;
  group.lVal = 4;
  VARIANT_BOOL sees = VARIANT_FALSE;
  ASSERT_EQ(field.get_VisibleInNewBugForGroup(group, &sees), S_OK);
  EXPECT_EQ(sees, VARIANT_TRUE);
  // The read stores the expanded mask in the field but leaves Updated false, so merely reading
  // does not put the field into a commit.
  EXPECT_EQ(State(u"BUG", u"BG_A").visibleInNewBug.Str(), u"F8");
  EXPECT_FALSE(field.IsUpdated());
}

TEST_F(CustomizationField, PerGroupAccessResolvesTheGroupFirst) {
  CCustomizationField& field = *Field(u"BUG", u"BG_A");
  VARIANT group;
  group.vt = VT_BSTR;
  group.bstrVal = SysAllocString(u"G2");
  ASSERT_EQ(field.put_GrantModifyForGroup(group, VARIANT_TRUE), S_OK);
  // The row starts with 8, group 0 alone. G2 resolves to 2, the third bit from the top, so 1000
  // becomes 1010, which is A; the revoke below clears it back to 8.
  EXPECT_EQ(State(u"BUG", u"BG_A").grantModify.Str(), u"A");
  EXPECT_TRUE(field.IsUpdated());
  VARIANT_BOOL granted = VARIANT_FALSE;
  ASSERT_EQ(field.get_GrantModifyForGroup(group, &granted), S_OK);
  EXPECT_EQ(granted, VARIANT_TRUE);
  ASSERT_EQ(field.put_GrantModifyForGroup(group, VARIANT_FALSE), S_OK);
  EXPECT_EQ(State(u"BUG", u"BG_A").grantModify.Str(), u"8");
  VariantClear(&group);

  group.vt = VT_I4;
  // 9 is not among the context's groups, so ResolveGroup answers S_FALSE and the field turns that
  // into product error 5100.
  group.lVal = 9;
  EXPECT_EQ(ProductErrorOf(field.put_VisibleForGroup(group, VARIANT_TRUE)),
            std::make_pair(5100u, std::u16string(u"Failed to find user group.")));
  context_->reachable = false;
  EXPECT_EQ(field.get_OwnerSensibleForGroup(group, &granted), E_ACCESSDENIED);
}

// Both fields are inactive and have root 7, but only the user field loses its root, label and type
// in the row. FieldRow sets the label to the column name, so the empty label comes from the row
// building and not from the input.
TEST_F(CustomizationField, TheRowOfAFreeUserFieldCarriesNoListLabelOrType) {
  ASSERT_EQ(Load({FieldRow(u"BUG", u"BG_USER_05",
                           {{u"SF_IS_ACTIVE", u"N"}, {u"SF_ROOT_ID", u"7"}, {u"SF_USER_COLUMN_TYPE", u"char"},
                            {u"SF_IS_VISIBLE_IN_NEW_BUG", u"0"}}),
                  FieldRow(u"BUG", u"BG_STATUS",
                           {{u"SF_IS_ACTIVE", u"N"}, {u"SF_IS_SYSTEM", u"Y"}, {u"SF_ROOT_ID", u"7"}})}),
            S_OK);
  context_->allGroups = u"C";
  std::vector<CBstr> free;
  ASSERT_EQ(Field(u"BUG", u"BG_USER_05")->RowValues(free), S_OK);
  ASSERT_EQ(free.size(), 43u);
  const auto at = [](const std::vector<CBstr>& row, const char16_t* column) {
    return row.at(qv::fields::SystemFieldColumnPosition(CBstr(column))).Str();
  };
  EXPECT_EQ(at(free, u"SF_ROOT_ID"), u"");
  EXPECT_EQ(at(free, u"SF_USER_LABEL"), u"");
  EXPECT_EQ(at(free, u"SF_USER_COLUMN_TYPE"), u"");
  EXPECT_EQ(at(free, u"SF_IS_ACTIVE"), u"N");
  EXPECT_EQ(at(free, u"SF_FIELD_SIZE"), u"40");
  // The commit sends the new-defect mask as every group.
  EXPECT_EQ(at(free, u"SF_IS_VISIBLE_IN_NEW_BUG"), u"C");
  std::vector<CBstr> system;
  ASSERT_EQ(Field(u"BUG", u"BG_STATUS")->RowValues(system), S_OK);
  EXPECT_EQ(at(system, u"SF_ROOT_ID"), u"7");
  EXPECT_EQ(at(system, u"SF_USER_LABEL"), u"BG_STATUS");

  // A failing read of the mask fails the row, and with it the commit.
  ASSERT_EQ(Load({FieldRow(u"BUG", u"BG_X", {{u"SF_IS_VISIBLE_IN_NEW_BUG", u"0"}})}), S_OK);
  // GetChanges builds rows for updated fields only; without this mark the mask would not be read
  // and no error would appear.
  Field(u"BUG", u"BG_X")->put_Updated(VARIANT_TRUE);
  context_->reachable = false;
  CBstr text;
  EXPECT_EQ(section_->GetChanges(text), E_ACCESSDENIED);
}

}  // namespace
