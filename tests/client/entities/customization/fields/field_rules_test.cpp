// The rule setters of a customization field: type, memo guards, size,
// label, activation, mail, multi-value and sanitization.
#include <gtest/gtest.h>

#include "tests/client/entities/customization/fields/fields_fixture.h"

namespace {

using qv::testing::Bstr;
using qv::testing::FieldRow;
using qv::testing::FieldsTest;
using qv::testing::ProductErrorOf;
using qv::testing::Row;

using Error = std::pair<unsigned, std::u16string>;

// These tests load field rows into a customization, put values on single fields and check three
// things: the code returned, the field's state afterwards and whether it is marked as updated.
// Refused values come back as a product error, a number with its text. Several setters also change
// other properties, so the checks look beyond the one that was put. The fixture's context stands
// for the field's surroundings, such as the requirement types, the tables that support a feature
// and whether the customization can be reached, and tests alter it between calls.
class FieldRules : public FieldsTest {};

// One row for each source of the type. The user column type or the plain one decides in simple
// cases, an edit style can refine it (BG_A, BG_D), and memo wins over a user type of char (BG_C).
// Root 2 gives another type than root 5, and root 0 counts as no list at all, so BG_G follows its
// column type.
TEST_F(FieldRules, TheTypeComesFromTheColumnTypesTheListRootAndTheEditStyle) {
  ASSERT_EQ(Load({
                FieldRow(u"BUG", u"BG_A", {{u"SF_USER_COLUMN_TYPE", u"char"}, {u"SF_EDIT_STYLE", u"UserCombo"}}),
                FieldRow(u"BUG", u"BG_B", {{u"SF_COLUMN_TYPE", u"number"}}),
                FieldRow(u"BUG", u"BG_C", {{u"SF_COLUMN_TYPE", u"memo"}, {u"SF_USER_COLUMN_TYPE", u"char"}}),
                FieldRow(u"BUG", u"BG_D", {{u"SF_COLUMN_TYPE", u"memo"}, {u"SF_EDIT_STYLE", u"EncryptedFieldEx"}}),
                FieldRow(u"BUG", u"BG_E", {{u"SF_ROOT_ID", u"2"}}),
                FieldRow(u"BUG", u"BG_F", {{u"SF_ROOT_ID", u"5"}}),
                FieldRow(u"BUG", u"BG_G", {{u"SF_ROOT_ID", u"0"}, {u"SF_USER_COLUMN_TYPE", u"DateTime"}}),
                FieldRow(u"BUG", u"BG_H", {{u"SF_COLUMN_TYPE", u"blob"}}),
                FieldRow(u"TEST", u"TS_SUBJECT", {{u"SF_ROOT_ID", u"2"}}),
            }),
            S_OK);
  const struct {
    const char16_t* column;
    LONG type;
  } cases[] = {{u"BG_A", 8}, {u"BG_B", 0}, {u"BG_C", 4}, {u"BG_D", 29}, {u"BG_E", 11}, {u"BG_F", 7}, {u"BG_G", 25}};
  for (const auto& c : cases) {
    // Starts at a value that is no type, so a getter that wrote nothing would be noticed.
    LONG type = -1;
    EXPECT_EQ(Field(u"BUG", c.column)->get_Type(&type), S_OK);
    EXPECT_EQ(type, c.type) << std::u16string_view(c.column).size();
  }
  LONG type = -1;
  // A column type that is not known is an error when the type is read, not when the row is loaded:
  // the load above succeeded with this row in it.
  EXPECT_EQ(ProductErrorOf(Field(u"BUG", u"BG_H")->get_Type(&type)),
            Error(1002, u"Invalid field type definition."));
}

TEST_F(FieldRules, PuttingATypeSetsColumnTypeStyleAndFlags) {
  ASSERT_EQ(Load({FieldRow(u"BUG", u"BG_A", {{u"SF_CAN_GROUP", u"Y"}, {u"SF_IS_CANFILTER", u"Y"}}),
                  FieldRow(u"BUG", u"BG_M", {{u"SF_COLUMN_TYPE", u"memo"}, {u"SF_FIELD_SIZE", u"-1"}})}),
            S_OK);
  CCustomizationField& field = *Field(u"BUG", u"BG_A");
  // One put sets several properties: the column type and edit style that belong to the type, and
  // the sanitization.
  ASSERT_EQ(field.put_Type(5), S_OK);
  EXPECT_EQ(field.Snapshot().userColumnType.Str(), u"date");
  EXPECT_EQ(field.Snapshot().editStyle.Str(), u"DateCombo");
  EXPECT_EQ(field.Snapshot().sanitization.Str(), u"none");
  EXPECT_TRUE(field.IsUpdated());
  // The same type again: nothing changes, but grouping stays off.
  field.put_Updated(VARIANT_FALSE);
  // Grouping is switched on by hand and the mark cleared again, so the next put starts from a
  // clean mark with something to switch off.
  field.put_IsCanGroup(VARIANT_TRUE);
  field.put_Updated(VARIANT_FALSE);
  ASSERT_EQ(field.put_Type(5), S_OK);
  // Grouping was turned off by the repeated put, yet the field is not marked as updated.
  EXPECT_FALSE(field.IsUpdated());
  EXPECT_EQ(field.Snapshot().isCanGroup, VARIANT_FALSE);

  // The row allowed filtering, so the false below is this type's doing.
  ASSERT_EQ(field.put_Type(27), S_OK);
  EXPECT_EQ(field.Snapshot().isCanFilter, VARIANT_FALSE);
  EXPECT_EQ(field.Snapshot().sanitization.Str(), u"none");
  // Grouping comes back by itself with the tree type; the test does not set it.
  ASSERT_EQ(field.put_Type(7), S_OK);
  EXPECT_EQ(field.Snapshot().isCanGroup, VARIANT_TRUE);
  EXPECT_EQ(field.Snapshot().editStyle.Str(), u"TreeCombo");
  // Sanitization becomes text here, after being none for the types put before.
  ASSERT_EQ(field.put_Type(3), S_OK);
  EXPECT_EQ(field.Snapshot().sanitization.Str(), u"text");

  // Reading can give 11, as it does for a field with root 2, but it cannot be put.
  EXPECT_EQ(ProductErrorOf(field.put_Type(11)), Error(5105, u"Invalid field type."));
  EXPECT_EQ(ProductErrorOf(field.put_Type(4)), Error(1076, u"Can't change field type to memo"));
  EXPECT_EQ(ProductErrorOf(Field(u"BUG", u"BG_M")->put_Type(3)), Error(1076, u"Can't change memo field type"));
  // Putting memo on a memo field is no change of type, so the guard lets it through.
  EXPECT_EQ(Field(u"BUG", u"BG_M")->put_Type(4), S_OK);
}

// Memo can be reached by size as well as by column type, -1 being the memo size, so both setters
// guard both directions.
TEST_F(FieldRules, MemoGuardsOfSizeAndColumnTypeHoldForStoredFieldsOnly) {
  ASSERT_EQ(Load({FieldRow(u"BUG", u"BG_M", {{u"SF_COLUMN_TYPE", u"memo"}, {u"SF_FIELD_SIZE", u"-1"}}),
                  FieldRow(u"BUG", u"BG_C")}),
            S_OK);
  const Error memoFixed(1076, u"Can't change memo field type");
  const Error toMemo(1076, u"Can't change field type to memo");
  EXPECT_EQ(ProductErrorOf(Field(u"BUG", u"BG_M")->put_FieldSize(255)), memoFixed);
  EXPECT_EQ(ProductErrorOf(Field(u"BUG", u"BG_C")->put_FieldSize(-1)), toMemo);
  EXPECT_EQ(ProductErrorOf(Field(u"BUG", u"BG_M")->put_ColumnType(Bstr(u"char"))), memoFixed);
  // The column type is compared without regard to case.
  EXPECT_EQ(ProductErrorOf(Field(u"BUG", u"BG_C")->put_ColumnType(Bstr(u"MEMO"))), toMemo);
  // The refused puts left neither a new size nor an updated mark.
  EXPECT_EQ(State(u"BUG", u"BG_M").fieldSize, -1);
  EXPECT_FALSE(Field(u"BUG", u"BG_M")->IsUpdated());

  // The guard protects fields that are already stored. Once the field counts as newly created, the
  // size refused above is accepted.
  Field(u"BUG", u"BG_M")->put_NewCreated(VARIANT_TRUE);
  EXPECT_EQ(Field(u"BUG", u"BG_M")->put_FieldSize(255), S_OK);
  EXPECT_EQ(State(u"BUG", u"BG_M").fieldSize, 255);
  // A stored field that is not memo may change its size freely, as long as the new one is not -1.
  EXPECT_EQ(Field(u"BUG", u"BG_C")->put_FieldSize(100), S_OK);
  EXPECT_TRUE(Field(u"BUG", u"BG_C")->IsUpdated());
}

TEST_F(FieldRules, ALabelMayNotBeEmptyNorTakenByAnotherActiveFieldOfTheTable) {
  ASSERT_EQ(Load({FieldRow(u"BUG", u"BG_A", {{u"SF_USER_LABEL", u"Found In"}}),
                  FieldRow(u"BUG", u"BG_B", {{u"SF_USER_LABEL", u"Other"}}),
                  FieldRow(u"BUG", u"BG_OFF", {{u"SF_USER_LABEL", u"Off"}, {u"SF_IS_ACTIVE", u"N"}}),
                  FieldRow(u"TEST", u"TS_A", {{u"SF_USER_LABEL", u"Taken"}})}),
            S_OK);
  // Labels are compared with outer blanks removed and case ignored, so "  found in " clashes with
  // "Found In".
  EXPECT_EQ(ProductErrorOf(Field(u"BUG", u"BG_B")->put_UserLabel(Bstr(u"  found in "))),
            Error(5100, u"Duplicate field name"));
  // Blanks alone count as empty, and the error text differs from the one for a duplicate although
  // the number is the same.
  EXPECT_EQ(ProductErrorOf(Field(u"BUG", u"BG_B")->put_UserLabel(Bstr(u"  "))),
            Error(5100, u"Invalid customization field name"));
  EXPECT_EQ(State(u"BUG", u"BG_B").label.Str(), u"Other");
  // Another table's label, and an inactive field's, are free; the stored
  // label keeps its blanks.
  EXPECT_EQ(Field(u"BUG", u"BG_B")->put_UserLabel(Bstr(u"Taken")), S_OK);
  // BG_A is active and has this label, but the field being named is inactive, so the clash does
  // not matter.
  EXPECT_EQ(Field(u"BUG", u"BG_OFF")->put_UserLabel(Bstr(u" found in ")), S_OK);
  EXPECT_EQ(State(u"BUG", u"BG_OFF").label.Str(), u" found in ");
  EXPECT_EQ(Field(u"BUG", u"BG_A")->put_UserLabel(Bstr(u"Off")), S_OK);
}

TEST_F(FieldRules, DeactivatingAUserFieldFreesItAndActivatingARequirementFieldListsIt) {
  // The user field gets a value in every property that freeing should reset, so an unchanged one
  // would show up below.
  ASSERT_EQ(Load({FieldRow(u"BUG", u"BG_USER_05",
                           {{u"SF_USER_LABEL", u"Build"}, {u"SF_USER_COLUMN_TYPE", u"number"}, {u"SF_IS_REQUIRED", u"Y"},
                            {u"SF_ROOT_ID", u"4"}, {u"SF_EDIT_STYLE", u"TreeCombo"}, {u"SF_IS_MAIL", u"Y"}}),
                  FieldRow(u"BUG", u"BG_STATUS", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_REQUIRED", u"Y"}}),
                  FieldRow(u"REQ", u"RQ_USER_01", {{u"SF_IS_ACTIVE", u"N"}})}),
            S_OK);
  ASSERT_EQ(Field(u"BUG", u"BG_USER_05")->put_IsActive(VARIANT_FALSE), S_OK);
  auto freed = State(u"BUG", u"BG_USER_05");
  // The label falls back to the column name and the column type to char; the list root, edit style
  // and mail flag are cleared, and filtering is on.
  EXPECT_EQ(freed.label.Str(), u"BG_USER_05");
  EXPECT_EQ(freed.userColumnType.Str(), u"char");
  EXPECT_EQ(freed.isRequired, VARIANT_FALSE);
  EXPECT_TRUE(freed.rootId.IsEmpty());
  EXPECT_EQ(freed.editStyle.Str(), u"");
  EXPECT_EQ(freed.isMail, VARIANT_FALSE);
  EXPECT_EQ(freed.isCanFilter, VARIANT_TRUE);
  ASSERT_EQ(Field(u"BUG", u"BG_USER_05")->put_IsActive(VARIANT_TRUE), S_OK);
  // Activating the field again does not bring back Build: what was freed is lost.
  EXPECT_EQ(State(u"BUG", u"BG_USER_05").label.Str(), u"BG_USER_05");

  ASSERT_EQ(Field(u"BUG", u"BG_STATUS")->put_IsActive(VARIANT_FALSE), S_OK);
  // Only user fields are freed. This system field keeps its required flag when it is switched off.
  EXPECT_EQ(State(u"BUG", u"BG_STATUS").isRequired, VARIANT_TRUE);

  ASSERT_EQ(Field(u"REQ", u"RQ_USER_01")->put_IsActive(VARIANT_TRUE), S_OK);
  ASSERT_EQ(Field(u"REQ", u"RQ_USER_01")->put_IsActive(VARIANT_FALSE), S_OK);
  // Switching a requirement field on or off is passed on to the requirement types: one call adds
  // it under 0 and the other removes it from all. The fields of BUG left no calls here.
  EXPECT_EQ(context_->types->calls,
            (std::vector<std::u16string>{u"add 0 RQ_USER_01", u"remove all RQ_USER_01"}));
  context_->types = nullptr;
  // With no requirement types to tell, activating a requirement field fails.
  EXPECT_EQ(Field(u"REQ", u"RQ_USER_01")->put_IsActive(VARIANT_TRUE), E_FAIL);
  // Out of reach: nothing changes.
  context_->reachable = false;
  EXPECT_EQ(Field(u"BUG", u"BG_USER_05")->put_IsActive(VARIANT_FALSE), E_ACCESSDENIED);
  // The field was activated again further up, so true here means that the refused call changed
  // nothing.
  EXPECT_EQ(State(u"BUG", u"BG_USER_05").isActive, VARIANT_TRUE);
}

TEST_F(FieldRules, MailMultiValueAndSanitizationRules) {
  ASSERT_EQ(Load({FieldRow(u"BUG", u"BG_TO_MAIL"),
                  FieldRow(u"BUG", u"BG_USER_01", {{u"SF_EDIT_STYLE", u"TreeCombo"}, {u"SF_ROOT_ID", u"3"}}),
                  FieldRow(u"BUG", u"BG_USER_02"), FieldRow(u"BUG", u"BG_NUM", {{u"SF_COLUMN_TYPE", u"number"}})}),
            S_OK);
  // The column is barred from mail only when the flag is switched on; switching it off is
  // accepted.
  EXPECT_EQ(ProductErrorOf(Field(u"BUG", u"BG_TO_MAIL")->put_IsMail(VARIANT_TRUE)),
            Error(1002, u"This Field can't be putted in 'Mail On Change Of'."));
  EXPECT_EQ(Field(u"BUG", u"BG_TO_MAIL")->put_IsMail(VARIANT_FALSE), S_OK);
  EXPECT_EQ(Field(u"BUG", u"BG_USER_02")->put_IsMail(VARIANT_TRUE), S_OK);

  // Allowed because this field has a list root and the tree style. BG_USER_02 has neither and is
  // refused below. Turning it on also sets the size to 255 and switches transition logic off.
  ASSERT_EQ(Field(u"BUG", u"BG_USER_01")->put_IsMultiValue(VARIANT_TRUE), S_OK);
  EXPECT_EQ(State(u"BUG", u"BG_USER_01").fieldSize, 255);
  EXPECT_EQ(State(u"BUG", u"BG_USER_01").isTransitionLogic, VARIANT_FALSE);
  EXPECT_EQ(ProductErrorOf(Field(u"BUG", u"BG_USER_02")->put_IsMultiValue(VARIANT_TRUE)),
            Error(5210, u"MultiValue property of field 'BG_USER_02' can't be changed"));

  ASSERT_EQ(Field(u"BUG", u"BG_USER_02")->put_OutputSanitizationType(Bstr(u"HTML")), S_OK);
  // The value is accepted in any case and stored in lower case.
  EXPECT_EQ(State(u"BUG", u"BG_USER_02").sanitization.Str(), u"html");
  EXPECT_EQ(ProductErrorOf(Field(u"BUG", u"BG_USER_02")->put_OutputSanitizationType(Bstr(u"script"))),
            Error(5105, u"The parameter value is not in the predefined value set."));
  // A number field may not take a real sanitization type, but none is accepted for it, again in
  // any case.
  EXPECT_EQ(ProductErrorOf(Field(u"BUG", u"BG_NUM")->put_OutputSanitizationType(Bstr(u"text"))),
            Error(5100, u"Sanitization type can only be set for fields of types String or Memo."));
  EXPECT_EQ(Field(u"BUG", u"BG_NUM")->put_OutputSanitizationType(Bstr(u"None")), S_OK);
  // A null string is told apart from a bad value and gives E_POINTER.
  EXPECT_EQ(Field(u"BUG", u"BG_USER_02")->put_OutputSanitizationType(nullptr), E_POINTER);
}

TEST_F(FieldRules, SearchableNeedsAStringFieldOfATextSearchTable) {
  ASSERT_EQ(Load({FieldRow(u"BUG", u"BG_A"), FieldRow(u"BUG", u"BG_N", {{u"SF_COLUMN_TYPE", u"number"}}),
                  FieldRow(u"BUG", u"BG_R", {{u"SF_REFERENCE_TABLE", u"X"}}), FieldRow(u"TEST", u"TS_A")}),
            S_OK);
  // BUG alone supports text search, so TS_A fails by its table and nothing else.
  context_->tablesWith[u"SUPPORTS_TEXT_SEARCH"] = {u"BUG"};
  // The first case meets every condition. Each of the others breaks one: text search switched off,
  // a number column, a reference table, and a table without text search.
  const struct {
    const char16_t* table;
    const char16_t* column;
    bool search;
    VARIANT_BOOL can;
  } cases[] = {{u"BUG", u"BG_A", true, VARIANT_TRUE},   {u"BUG", u"BG_A", false, VARIANT_FALSE},
               {u"BUG", u"BG_N", true, VARIANT_FALSE},  {u"BUG", u"BG_R", true, VARIANT_FALSE},
               {u"TEST", u"TS_A", true, VARIANT_FALSE}};
  for (const auto& c : cases) {
    context_->textSearch = c.search;
    // Starts as true, so the false answers must have been written by the getter. A field that
    // cannot be searched is an answer, not an error.
    VARIANT_BOOL can = VARIANT_TRUE;
    EXPECT_EQ(Field(c.table, c.column)->get_CanMakeSearchable(&can), S_OK);
    EXPECT_EQ(can, c.can);
  }
}

}  // namespace
