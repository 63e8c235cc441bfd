// New active user fields (reused or made) and transient requirement fields.
#include <gtest/gtest.h>

#include <string>

#include "tests/client/entities/customization/fields/fields_fixture.h"

namespace {

using qv::testing::Bstr;
using qv::testing::FieldRow;
using qv::testing::FieldsTest;
using qv::testing::ProductErrorOf;
using qv::testing::Row;

using Error = std::pair<unsigned, std::u16string>;

// Loads small field collections, asks them for new user or transient fields, and checks which
// column is picked and what state it gets. The fixture's context_ stands for the surroundings: a
// test sets its switches before a call and afterwards reads what the call recorded there. Rows are
// built with two-digit column numbers, 7 becoming "07" and 10 staying "10", which is the form the
// collection itself gives new columns. Later steps in a test often build on fields that earlier
// ones added, so their order matters.
std::u16string Two(int n) {
  const std::string digits = (n < 10 ? "0" : "") + std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// A memo row differs from a string row only by its column type and the size -1, the same size a
// newly added memo field is expected to have.
Row UserRow(const char16_t* table, const std::u16string& column, bool active, bool memo = false) {
  Row more = {{u"SF_IS_ACTIVE", active ? u"Y" : u"N"}};
  if (memo) {
    more.push_back({u"SF_COLUMN_TYPE", u"memo"});
    more.push_back({u"SF_FIELD_SIZE", u"-1"});
  }
  return FieldRow(table, column, more);
}

// The constructor's context values come back in the added fields: "C" as grantModify and "F" as
// visibleForGroups. A test that changes them must change those expectations too.
class UserFields : public FieldsTest {
 protected:
  UserFields() {
    context_->tableProperties[u"BUG.TB_GRANT_MODIFY"] = u"C";
    context_->allGroups = u"F";
    context_->tablesWith[u"SUPPORTS_HISTORY"] = {u"BUG"};
    context_->customizable = {u"BUG", u"REQ"};
  }
  // The added field's table and column, or the error.
  HRESULT Add(const char16_t* table, qv::customization::FieldState& state, bool memo = false) {
    // Only the column name is taken from the returned object. The state is then looked up by table
    // and that name, so a success also shows that the field can be found in the collection. On
    // failure the caller's state stays as it was, which matters to tests that reuse one variable.
    CComPtr<IDispatch> made;
    const HRESULT hr = memo ? Fields().AddActiveMemoField(Bstr(table), &made)
                            : Fields().AddActiveField(Bstr(table), &made);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationField> field;
    made->QueryInterface(IID_ICustomizationField, reinterpret_cast<void**>(&field));
    BSTR column = nullptr;
    field->get_ColumnName(&column);
    const std::u16string name = qv::testing::TextOf(column);
    state = State(table, name.c_str());
    return hr;
  }
};

TEST_F(UserFields, ANewStringFieldTakesTheFirstFreeNumber) {
  // Numbers 01 and 03 are taken, so the gap at 02 is filled rather than 04 being used. The system
  // field BG_BUG_ID takes no number.
  ASSERT_EQ(Load({FieldRow(u"BUG", u"BG_BUG_ID", {{u"SF_IS_SYSTEM", u"Y"}}), UserRow(u"BUG", u"BG_USER_01", true),
                  UserRow(u"BUG", u"BG_USER_03", true)}),
            S_OK);
  qv::customization::FieldState made;
  ASSERT_EQ(Add(u"BUG", made), S_OK);
  EXPECT_EQ(made.column.Str(), u"BG_USER_02");
  EXPECT_EQ(made.label.Str(), u"BG_USER_02");
  EXPECT_EQ(made.fieldSize, 40);
  EXPECT_EQ(made.columnType.Str(), u"char");
  EXPECT_EQ(made.userColumnType.Str(), u"char");
  EXPECT_EQ(made.sanitization.Str(), u"text");
  EXPECT_EQ(made.isCanFilter, VARIANT_TRUE);
  EXPECT_EQ(made.newCreated, VARIANT_TRUE);
  EXPECT_EQ(made.updated, VARIANT_TRUE);
  EXPECT_EQ(made.versionControl, VARIANT_TRUE);
  EXPECT_EQ(made.grantModify.Str(), u"C");
  EXPECT_EQ(made.ownerSensible.Str(), u"0");
  EXPECT_EQ(made.visibleForGroups.Str(), u"F");
  EXPECT_EQ(made.visibleInNewBug.Str(), u"0");
  EXPECT_EQ(made.isSupportsHistory, VARIANT_TRUE);
  EXPECT_EQ(made.isSupportsRequired, VARIANT_TRUE);
  // Exactly one entry: the table is reported once for one added field.
  EXPECT_EQ(context_->forgotten, std::vector<std::u16string>{u"BUG"});
  // It is in the collection now.
  EXPECT_TRUE(Field(u"BUG", u"BG_USER_02"));

  std::vector<Row> nine;
  // With 01 to 09 active the next number is 10, which shows that the leading zero goes away at two
  // digits.
  for (int n = 1; n <= 9; ++n) nine.push_back(UserRow(u"BUG", u"BG_USER_" + Two(n), true));
  ASSERT_EQ(Load(nine), S_OK);
  ASSERT_EQ(Add(u"BUG", made), S_OK);
  EXPECT_EQ(made.column.Str(), u"BG_USER_10");
}

TEST_F(UserFields, AFreeFieldIsReusedUnlessItWasChangedSinceTheLoad) {
  ASSERT_EQ(Load({UserRow(u"BUG", u"BG_USER_01", true), UserRow(u"BUG", u"BG_USER_02", false),
                  UserRow(u"BUG", u"BG_USER_03", false)}),
            S_OK);
  // Field 02 is free and has the lower number, but this mark makes the search pass over it and
  // take 03.
  Field(u"BUG", u"BG_USER_02")->put_Updated(VARIANT_TRUE);
  // An active field labelled like the reused column's name.
  Field(u"BUG", u"BG_USER_01")->Set(&qv::customization::FieldState::label, CBstr(u"BG_USER_03(4)"));
  Field(u"BUG", u"BG_USER_03")->Set(&qv::customization::FieldState::label, CBstr(u""));
  qv::customization::FieldState made;
  ASSERT_EQ(Add(u"BUG", made), S_OK);
  EXPECT_EQ(made.column.Str(), u"BG_USER_03");
  EXPECT_EQ(made.isActive, VARIANT_TRUE);
  // The column was already among the loaded rows, so it is activated and not counted as newly
  // created.
  EXPECT_EQ(made.newCreated, VARIANT_FALSE);
  // The label is the column's name with a number after it. Since the active field 01 is already
  // labelled with (4), the reused one gets (5).
  EXPECT_EQ(made.label.Str(), u"BG_USER_03(5)");
  EXPECT_EQ(made.grantModify.Str(), u"C");
  EXPECT_EQ(made.sanitization.Str(), u"text");
}

TEST_F(UserFields, MemoFieldsKeepTheirOwnLimitAndReuseChangedFreeFields) {
  std::vector<Row> rows;
  // Five active memo fields reach the ordinary limit exactly, so the next one is refused until
  // extendedMemo is set.
  for (int n = 1; n <= 5; ++n) rows.push_back(UserRow(u"BUG", u"BG_USER_" + Two(n), true, true));
  ASSERT_EQ(Load(rows), S_OK);
  qv::customization::FieldState made;
  EXPECT_EQ(ProductErrorOf(Add(u"BUG", made, true)), Error(1076, u"Cannot create more than 5 memo UDFs per entity."));
  context_->extendedMemo = true;
  ASSERT_EQ(Add(u"BUG", made, true), S_OK);
  // The refused attempt used up no number, so the sixth field is 06.
  EXPECT_EQ(made.column.Str(), u"BG_USER_06");
  EXPECT_EQ(made.fieldSize, -1);
  EXPECT_EQ(made.isCanFilter, VARIANT_FALSE);

  ASSERT_EQ(Load({UserRow(u"BUG", u"BG_USER_01", false, true)}), S_OK);
  // The same mark that keeps a free string field from being reused does not keep a free memo field
  // from it.
  Field(u"BUG", u"BG_USER_01")->put_Updated(VARIANT_TRUE);
  ASSERT_EQ(Add(u"BUG", made, true), S_OK);
  EXPECT_EQ(made.column.Str(), u"BG_USER_01");
  EXPECT_EQ(made.isActive, VARIANT_TRUE);

  // Field 01 has just become active, so no free memo field is left and a new column would be
  // needed. That is where this switch counts.
  context_->extendedUdf = false;
  EXPECT_EQ(ProductErrorOf(Add(u"BUG", made, true)), Error(1076, u"Database does not support unlimited number of UDFs"));
}

TEST_F(UserFields, LimitsAndTablesRefuseANewField) {
  qv::customization::FieldState made;
  // Nothing has been loaded yet, so BUG has no fields at all and is refused before any limit comes
  // into play.
  EXPECT_EQ(ProductErrorOf(Add(u"BUG", made)),
            Error(1002, u"There are no customization fields for the specified entity."));
  std::vector<Row> rows;
  // Fills every number from 01 to 99 with active fields, leaving none to reuse and none to make.
  for (int n = 1; n <= 99; ++n) rows.push_back(UserRow(u"BUG", u"BG_USER_" + Two(n), true));
  ASSERT_EQ(Load(rows), S_OK);
  EXPECT_EQ(ProductErrorOf(Add(u"BUG", made)), Error(1076, u"Can not create more than 99 string UDFs per entity"));
  ASSERT_EQ(Load({UserRow(u"BUG", u"BG_USER_01", true)}), S_OK);
  // One field is far below the limit of 99, so the refusal comes from this switch alone.
  context_->extendedUdf = false;
  EXPECT_EQ(ProductErrorOf(Add(u"BUG", made)), Error(1076, u"Database does not support unlimited number of UDFs"));
}

TEST_F(UserFields, TemplateProjectsNumberTheirOwnMarker) {
  context_->templateProject = true;
  // The ordinary BG_USER_01 does not count against the template numbers, which start at 01
  // themselves.
  ASSERT_EQ(Load({UserRow(u"BUG", u"BG_USER_01", true), FieldRow(u"BUG", u"BG_BUG_ID", {{u"SF_IS_SYSTEM", u"Y"}})}),
            S_OK);
  qv::customization::FieldState made;
  ASSERT_EQ(Add(u"BUG", made), S_OK);
  EXPECT_EQ(made.column.Str(), u"BG_USER_TEMPLATE_01");
  // The first template field is in the collection by now, so the second gets 02.
  ASSERT_EQ(Add(u"BUG", made), S_OK);
  EXPECT_EQ(made.column.Str(), u"BG_USER_TEMPLATE_02");
  // Asked once for the collection's life.
  EXPECT_EQ(context_->templateQuestions, 1);
}

TEST_F(UserFields, AStepFieldMakesItsDesignStepTwinFirstAndRequirementFieldsJoinTypeZero) {
  ASSERT_EQ(Load({UserRow(u"STEP", u"ST_USER_01", true), UserRow(u"STEP", u"ST_USER_02", true),
                  UserRow(u"STEP", u"ST_USER_03", true), UserRow(u"REQ", u"RQ_USER_01", true)}),
            S_OK);
  qv::customization::FieldState made;
  ASSERT_EQ(Add(u"STEP", made), S_OK);
  EXPECT_EQ(made.column.Str(), u"ST_USER_04");
  // DESSTEPS had no rows loaded, yet the twin is made there with the same number as the step
  // field.
  EXPECT_TRUE(Field(u"DESSTEPS", u"DS_USER_04"));
  // The order of the entries shows that the twin was added before the step field itself.
  EXPECT_EQ(context_->forgotten, (std::vector<std::u16string>{u"DESSTEPS", u"STEP"}));
  ASSERT_EQ(Add(u"REQ", made), S_OK);
  // An ordinary requirement field is added to type 0 alone, while the transient field in the next
  // test is added to all types.
  EXPECT_EQ(context_->types->calls, std::vector<std::u16string>{u"add 0 RQ_USER_02"});
}

TEST_F(UserFields, TransientFieldsLiveOnRequirementsOnly) {
  ASSERT_EQ(Load({FieldRow(u"REQ", u"RQ_REQ_NAME"), FieldRow(u"BUG", u"BG_A")}), S_OK);
  CComPtr<IDispatch> made;
  // The lower-case rq_req_name clashes with the loaded RQ_REQ_NAME, so column names are compared
  // without regard to case.
  const struct {
    const char16_t* table;
    const char16_t* column;
    const char16_t* label;
    Error error;
  } refused[] = {
      {u"BUG", u"X", u"L", {1002, u"Invalid entity type."}},
      {u"NONE", u"X", u"L", {1002, u"There are no customization fields for the specified entity."}},
      {u"REQ", u"", u"L", {1002, u"There are no customization fields for the specified entity."}},
      {u"REQ", u"rq_req_name", u"L", {1002, u"Duplicate field name"}},
      {u"REQ", u"RQ_T", u"", {1002, u"There are no customization fields for the specified entity."}},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(ProductErrorOf(Fields().AddTransientField(Bstr(r.table), Bstr(r.column), Bstr(r.label), &made)),
              r.error);
  }
  // Fetches the list again on each call, so the counts follow the collection and not an earlier
  // list.
  const auto countAll = [&] {
    CComPtr<IList> all;
    EXPECT_EQ(Fields().get_Fields(Bstr(u""), &all), S_OK);
    LONG count = 0;
    all->get_Count(&count);
    return count;
  };
  // Still the two loaded fields: none of the refused calls left anything behind.
  EXPECT_EQ(countAll(), 2);
  ASSERT_EQ(Fields().AddTransientField(Bstr(u"REQ"), Bstr(u"RQ_T"), Bstr(u"Temp"), &made), S_OK);
  // The list of every field follows the new field, and its removal.
  EXPECT_EQ(countAll(), 3);
  const auto state = State(u"REQ", u"RQ_T");
  EXPECT_EQ(state.isTransient, VARIANT_TRUE);
  EXPECT_EQ(state.isVirtual, VARIANT_TRUE);
  // A transient field has its own defaults: size 255 and sanitization "none", against 40 and
  // "text" for a new string user field.
  EXPECT_EQ(state.fieldSize, 255);
  EXPECT_EQ(state.label.Str(), u"Temp");
  EXPECT_EQ(state.versionControl, VARIANT_FALSE);
  EXPECT_EQ(state.isTransitionLogic, VARIANT_FALSE);
  EXPECT_EQ(state.isSupportDataHiding, VARIANT_TRUE);
  EXPECT_EQ(state.sanitization.Str(), u"none");
  EXPECT_TRUE(state.updated);

  // Removing a field that is not transient reports success but leaves it in place, so S_OK alone
  // does not tell that a field is gone.
  ASSERT_EQ(Fields().RemoveTransientField(Bstr(u"REQ"), Bstr(u"RQ_REQ_NAME")), S_OK);
  EXPECT_TRUE(Field(u"REQ", u"RQ_REQ_NAME"));
  ASSERT_EQ(Fields().RemoveTransientField(Bstr(u"REQ"), Bstr(u"RQ_T")), S_OK);
  EXPECT_FALSE(Field(u"REQ", u"RQ_T"));
  EXPECT_EQ(countAll(), 2);
  // One add and one removal: neither the refused additions nor the ignored removal of RQ_REQ_NAME
  // reached the requirement types.
  EXPECT_EQ(context_->types->calls, (std::vector<std::u16string>{u"add all RQ_T", u"remove all RQ_T"}));
  // A column that no longer exists is an error, unlike one that exists but is not transient.
  EXPECT_EQ(ProductErrorOf(Fields().RemoveTransientField(Bstr(u"REQ"), Bstr(u"RQ_T"))),
            Error(1002, u"There are no customization fields for the specified entity."));
}

}  // namespace
