// The fields collection: loading the section's rows, lookups, the by-code
// pairs and the commit text.
#include <gtest/gtest.h>

#include "client/framework/fields/system_field_columns.h"
#include "tests/client/entities/customization/fields/fields_fixture.h"

namespace {

using qv::testing::Bstr;
using qv::testing::FieldRow;
using qv::testing::FieldsTest;
using qv::testing::ProductError;
using qv::testing::ProductErrorOf;
using qv::testing::Row;
using qv::testing::TextOf;

class FieldsCollection : public FieldsTest {};

TEST_F(FieldsCollection, FieldFindsItsTableAndColumnInAnyCaseAndNamesWhatIsMissing) {
  ASSERT_EQ(Load(qv::gateway::SampleFieldRows()), S_OK);
  CComPtr<IDispatch> found;
  ASSERT_EQ(Fields().get_Field(Bstr(u"bug"), Bstr(u"bg_status"), &found), S_OK);
  CComPtr<ICustomizationField> field;
  ASSERT_EQ(found->QueryInterface(IID_ICustomizationField, reinterpret_cast<void**>(&field)), S_OK);
  BSTR table = nullptr;
  BSTR column = nullptr;
  field->get_TableName(&table);
  field->get_ColumnName(&column);
  // The names come back as they were loaded, not in the lower case they were asked for.
  EXPECT_EQ(TextOf(table), u"BUG");
  EXPECT_EQ(TextOf(column), u"BG_STATUS");

  const struct {
    const char16_t* table;
    const char16_t* column;
    std::pair<unsigned, std::u16string> error;
  } cases[] = {
      {u"NOPE", u"BG_STATUS", {1002, u"There are no customization fields for the specified entity."}},
      {u"", u"BG_STATUS", {1002, u"There are no customization fields for the specified entity."}},
      {u"BUG", u"BG_NOPE", {1002, u"Invalid customization field name"}},
  };
  for (const auto& c : cases) {
    // A new pointer for each case, so the null check below shows that a failed lookup hands out no
    // object. An empty table name counts as an unknown table here, while get_Fields takes it as
    // every table.
    CComPtr<IDispatch> missing;
    const HRESULT hr = Fields().get_Field(Bstr(c.table), Bstr(c.column), &missing);
    EXPECT_EQ(ProductErrorOf(hr), c.error);
    EXPECT_EQ(missing.get(), nullptr);
  }
  VARIANT_BOOL exists = VARIANT_FALSE;
  EXPECT_EQ(Fields().get_FieldExists(Bstr(u"Bug"), Bstr(u"Bg_Summary"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);
  // A field that is not there is a normal answer here, S_OK with false, where get_Field fails with
  // error 1002.
  EXPECT_EQ(Fields().get_FieldExists(Bstr(u"BUG"), Bstr(u"BG_NOPE"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
}

// Turns a list into TABLE.COLUMN strings in list order, so a test can compare content and order at
// once. List positions run from 1 to Count.
std::vector<std::u16string> Names(IList* list) {
  std::vector<std::u16string> names;
  LONG count = 0;
  list->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    list->get_Item(i, &item);
    CComPtr<ICustomizationField> field;
    // This must come before VariantClear, which gives up the VARIANT's reference; the field
    // pointer then holds its own.
    item.pdispVal->QueryInterface(IID_ICustomizationField, reinterpret_cast<void**>(&field));
    VariantClear(&item);
    BSTR table = nullptr;
    BSTR column = nullptr;
    field->get_TableName(&table);
    field->get_ColumnName(&column);
    names.push_back(TextOf(table) + u"." + TextOf(column));
  }
  return names;
}

TEST_F(FieldsCollection, FieldsListsTablesAndColumnsInCaseInsensitiveOrder) {
  // The mixed case is deliberate input for the sort: plain character order would put Cycle before
  // bug. Tables bug and BUG are one table, and columns BG_b and bg_B are one column.
  ASSERT_EQ(Load({FieldRow(u"bug", u"BG_b"), FieldRow(u"ALPHA", u"AL_X"), FieldRow(u"Cycle", u"CY_A"),
                  FieldRow(u"bug", u"BG_A"), FieldRow(u"BUG", u"bg_B")}),
            S_OK);
  CComPtr<IList> all;
  ASSERT_EQ(Fields().get_Fields(Bstr(u""), &all), S_OK);
  // The second "BUG"/"bg_B" row names a key already there: the first stays.
  EXPECT_EQ(Names(all.get()),
            (std::vector<std::u16string>{u"ALPHA.AL_X", u"bug.BG_A", u"bug.BG_b", u"Cycle.CY_A"}));
  CComPtr<IList> bugs;
  ASSERT_EQ(Fields().get_Fields(Bstr(u"BUG"), &bugs), S_OK);
  EXPECT_EQ(Names(bugs.get()), (std::vector<std::u16string>{u"bug.BG_A", u"bug.BG_b"}));
  CComPtr<IList> none;
  ASSERT_EQ(Fields().get_Fields(Bstr(u"NOPE"), &none), S_OK);
  // Starting at -1 means a 0 must have been written by get_Count. An unknown table gives an empty
  // list here, not an error.
  LONG count = -1;
  none->get_Count(&count);
  EXPECT_EQ(count, 0);
}

TEST_F(FieldsCollection, RowsAreReadByTheHeadersPositionsWhateverTheEntriesAreCalled) {
  // The first record is the header: each entry names a column and gives its position, counted from
  // 1, in the records that follow.
  CFrec data;
  data.Add(u"SF_TABLE_NAME", u"1");
  data.Add(u"SF_COLUMN_NAME", u"2");
  data.Add(u"SF_USER_LABEL", u"3");
  data.Add(u"SF_ROOT_ID", u"4");
  data.EndRecord();
  data.Add(u"x", u"BUG");
  data.Add(u"y", u"BG_A");
  // This entry stands third, so it is the label in spite of its name; reading by name would take
  // it for the column name.
  data.Add(u"SF_COLUMN_NAME", u"The label");
  data.Add(u"z", u"");
  data.EndRecord();
  data.Add(u"x", u"BUG");
  data.Add(u"y", u"BG_B");
  data.Add(u"y", u"B");
  data.Add(u"z", u"0");
  data.EndRecord();
  ASSERT_EQ(section_->LoadFromSection(qv::customization::WriteSectionText(CBstr(u"d9"), data.GetText())), S_OK);
  EXPECT_EQ(State(u"BUG", u"BG_A").label.Str(), u"The label");
  EXPECT_TRUE(State(u"BUG", u"BG_A").rootId.IsEmpty());
  // An empty root id stays empty while the text 0 becomes the integer 0, so a zero can be told
  // from no value.
  const VARIANT root = State(u"BUG", u"BG_B").rootId.Get();
  EXPECT_EQ(root.vt, VT_I4);
  EXPECT_EQ(root.lVal, 0);
  // A column the header lacks reads as empty, 0 or false.
  EXPECT_EQ(State(u"BUG", u"BG_B").fieldSize, 0);
  EXPECT_EQ(State(u"BUG", u"BG_B").isActive, VARIANT_FALSE);
  BSTR digest = nullptr;
  ASSERT_EQ(Fields().GetFieldsDigestPublic(&digest), S_OK);
  EXPECT_EQ(TextOf(digest), u"d9");
}

TEST_F(FieldsCollection, EachLoadReadsItsOwnHeader) {
  // Two projects' sections whose headers put the columns in other places:
  // neither reads the other's positions.
  auto other = std::make_shared<qv::testing::FakeFieldContext>();
  auto otherSection = qv::customization::CFieldsSection::Make(other);
  // The fake context reaches its fields through this pointer, and the fixture's constructor sets
  // it only for its own section.
  other->section = otherSection;
  // Writes the same row under whatever column order is given, with a header that tells the
  // positions.
  const auto dataOf = [](std::vector<std::u16string> columns) {
    return qv::customization::WriteSectionText(
        CBstr(u"d"), qv::customization::WriteSectionData(
                         columns, {{{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_A"}, {u"SF_USER_LABEL", u"L"}}},
                         qv::customization::HeaderConvention::kPositional));
  };
  ASSERT_EQ(section_->LoadFromSection(dataOf({u"SF_TABLE_NAME", u"SF_COLUMN_NAME", u"SF_USER_LABEL"})), S_OK);
  // The order is reversed: read with the first section's positions, the label L would become the
  // table name and the field would not be found under BUG.
  ASSERT_EQ(otherSection->LoadFromSection(dataOf({u"SF_USER_LABEL", u"SF_COLUMN_NAME", u"SF_TABLE_NAME"})), S_OK);
  ASSERT_EQ(Load({FieldRow(u"BUG", u"BG_A", {{u"SF_USER_LABEL", u"L2"}})}), S_OK);
  CComPtr<CCustomizationField> theirs;
  otherSection->Collection()->FindField(CBstr(u"BUG"), CBstr(u"BG_A"), theirs);
  ASSERT_TRUE(theirs);
  EXPECT_EQ(theirs->Snapshot().label.Str(), u"L");
  EXPECT_EQ(State(u"BUG", u"BG_A").label.Str(), u"L2");
}

TEST_F(FieldsCollection, ALoadedFieldIsNeitherNewNorTransientNorUpdated) {
  // The row claims both flags as Y, and the load must not take them over.
  ASSERT_EQ(Load({FieldRow(u"REQ", u"RQ_A", {{u"NEW", u"Y"}, {u"IS_TRANSIENT", u"Y"}})}), S_OK);
  EXPECT_EQ(State(u"REQ", u"RQ_A").newCreated, VARIANT_FALSE);
  EXPECT_EQ(State(u"REQ", u"RQ_A").isTransient, VARIANT_FALSE);
  // The non-empty text, like the TRUE in changed below, shows that the calls write their answer
  // even when there is nothing to commit.
  CBstr text(u"not null");
  ASSERT_EQ(section_->GetChanges(text), S_OK);
  EXPECT_TRUE(text.IsEmpty());
  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(section_->IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
}

TEST_F(FieldsCollection, ASectionWithoutARecordLeavesTheCollectionEmpty) {
  // Loading a field first makes the empty result below meaningful: the failed load drops the
  // earlier fields instead of keeping them.
  ASSERT_EQ(Load({FieldRow(u"BUG", u"BG_A")}), S_OK);
  EXPECT_TRUE(FAILED(section_->LoadFromSection(CBstr(u""))));
  std::vector<CComPtr<CCustomizationField>> all;
  Fields().AllFields(all);
  EXPECT_TRUE(all.empty());
}

TEST_F(FieldsCollection, TheCommitTextHoldsTheRowOfEveryUpdatedFieldInMapOrder) {
  // The rows are loaded as B, A, C and B is changed before A, yet the commit sends A and then B. C
  // is not changed and has no row.
  ASSERT_EQ(Load({FieldRow(u"BUG", u"BG_B"), FieldRow(u"BUG", u"BG_A"), FieldRow(u"BUG", u"BG_C")}), S_OK);
  ASSERT_EQ(Field(u"BUG", u"BG_B")->put_IsRequired(VARIANT_TRUE), S_OK);
  ASSERT_EQ(Field(u"BUG", u"BG_A")->put_KeyOrder(3), S_OK);
  VARIANT_BOOL changed = VARIANT_FALSE;
  ASSERT_EQ(section_->IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);
  CBstr text;
  ASSERT_EQ(section_->GetChanges(text), S_OK);
  CFrec reader(text);
  std::vector<std::u16string> columns;
  ASSERT_EQ(reader.ReadRecord(), 1);
  ASSERT_EQ(reader.GetCount(), qv::fields::kSystemFieldColumnCount);
  // The record carries every system column in its fixed order, not just the changed one.
  for (int i = 0; i < reader.GetCount(); ++i) {
    EXPECT_EQ(reader.GetNameAt(i).Str(), qv::fields::kSystemFieldColumns[i]);
  }
  EXPECT_EQ(reader.Get(u"SF_COLUMN_NAME").Str(), u"BG_A");
  EXPECT_EQ(reader.Get(u"SF_KEY_ORDER").Str(), u"3");
  ASSERT_EQ(reader.ReadRecord(), 1);
  EXPECT_EQ(reader.Get(u"SF_COLUMN_NAME").Str(), u"BG_B");
  EXPECT_EQ(reader.Get(u"SF_IS_REQUIRED").Str(), u"Y");
  EXPECT_NE(reader.ReadRecord(), 1);

  // Updated put to false takes the field out of the next commit.
  ASSERT_EQ(Field(u"BUG", u"BG_A")->put_Updated(VARIANT_FALSE), S_OK);
  ASSERT_EQ(Field(u"BUG", u"BG_B")->put_Updated(VARIANT_FALSE), S_OK);
  // The text still holds the earlier commit, so an empty result shows that GetChanges replaces
  // what it is given.
  ASSERT_EQ(section_->GetChanges(text), S_OK);
  EXPECT_TRUE(text.IsEmpty());
}

TEST_F(FieldsCollection, ByCodePairsAreAskedOnceAfterALoadAndAnsweredByType) {
  context_->callAnswer = qv::gateway::SampleByCodeAnswer();
  ASSERT_EQ(Load({FieldRow(u"BUG", u"BG_Z",
                           {{u"SF_REFERENCE_TABLE", u"PROJECT_NAMES"},
                            {u"SF_REFERENCE_NAME_COLUMN", u"PN_NAME"},
                            {u"SF_REFERENCE_ID_COLUMN", u"PN_ID"}}),
                  FieldRow(u"BUG", u"BG_Y",
                           {{u"SF_REFERENCE_TABLE", u"PROJECT_NAMES"},
                            {u"SF_REFERENCE_NAME_COLUMN", u"PN_OTHER"},
                            {u"SF_REFERENCE_ID_COLUMN", u"PN_ID"}}),
                  // A referenced entity table is not asked for.
                  FieldRow(u"BUG", u"BG_TEST",
                           {{u"SF_REFERENCE_TABLE", u"TEST"},
                            {u"SF_REFERENCE_NAME_COLUMN", u"TS_NAME"},
                            {u"SF_REFERENCE_ID_COLUMN", u"TS_TEST_ID"}})}),
            S_OK);
  // The load makes no server call: it runs under the customization's lock.
  EXPECT_TRUE(context_->calls.empty());
  VARIANT value;
  VariantInit(&value);
  // The first lookup makes the server call. The later ones, including those that end in E_FAIL for
  // an unknown value, code or table, are answered from the pairs already fetched, so the call
  // count stays at 1.
  ASSERT_EQ(Fields().CodeToValue(Bstr(u"PROJECT_NAMES"), Bstr(u"PN_NAME"), 2, &value), S_OK);
  EXPECT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(qv::BstrView(value.bstrVal), u"Borealis");
  VariantClear(&value);
  // The first row naming the table gives its record.
  CFrec expected;
  // BG_Z is first in the load but BG_Y sorts before it, so PN_NAME in the request shows that load
  // order decides. BG_Y adds no second record for PROJECT_NAMES, and TEST is left out because the
  // context calls it an entity table.
  expected.Add(u"SF_REFERENCE_TABLE", u"PROJECT_NAMES");
  expected.Add(u"SF_REFERENCE_NAME_COLUMN", u"PN_NAME");
  expected.Add(u"SF_REFERENCE_ID_COLUMN", u"PN_ID");
  expected.EndRecord();
  ASSERT_EQ(context_->calls.size(), 1u);
  EXPECT_EQ(context_->calls[0], u"GetByCodeValue:" + expected.GetText().Str());

  LONG code = 0;
  VARIANT text;
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"Apollo");
  EXPECT_EQ(Fields().ValueToCode(Bstr(u"PROJECT_NAMES"), Bstr(u"PN_NAME"), text, &code), S_OK);
  EXPECT_EQ(code, 1);
  VariantClear(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"Nowhere");
  EXPECT_EQ(Fields().ValueToCode(Bstr(u"PROJECT_NAMES"), Bstr(u"PN_NAME"), text, &code), E_FAIL);
  VariantClear(&text);
  EXPECT_EQ(Fields().CodeToValue(Bstr(u"PROJECT_NAMES"), Bstr(u"PN_NAME"), 9, &value), E_FAIL);
  EXPECT_EQ(Fields().CodeToValue(Bstr(u"OTHER"), Bstr(u"PN_NAME"), 1, &value), E_FAIL);
  EXPECT_EQ(context_->calls.size(), 1u);
}

TEST_F(FieldsCollection, AnIntegerDoesNotMatchTheSameNumberAsText) {
  CFrec answer;
  // The first entry names the table and column, and the next one pairs a code with its value.
  answer.Add(u"CODES", u"CD_NAME");
  answer.Add(u"5", u"5");
  answer.EndRecord();
  context_->callAnswer = answer.GetText().Str();
  ASSERT_EQ(Load({FieldRow(u"BUG", u"BG_A")}), S_OK);
  VARIANT five;
  five.vt = VT_I4;
  // The fetched value is the text 5, and the integer is not converted for the comparison, so the
  // lookup fails although the digits agree.
  five.lVal = 5;
  LONG code = -1;
  EXPECT_EQ(Fields().ValueToCode(Bstr(u"CODES"), Bstr(u"CD_NAME"), five, &code), E_FAIL);
  // A load with no reference still asks, with an empty request.
  EXPECT_EQ(context_->calls, std::vector<std::u16string>{u"GetByCodeValue:"});
}

TEST_F(FieldsCollection, AFailingByCodeCallIsAnUnexpectedErrorAndIsAskedAgain) {
  // The load succeeds with a failing server because it makes no call. The failure shows at the
  // first lookup, as product error 5000 and not as the E_ACCESSDENIED the call returned.
  context_->callResult = E_ACCESSDENIED;
  ASSERT_EQ(Load({FieldRow(u"BUG", u"BG_A")}), S_OK);
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(Fields().CodeToValue(Bstr(u"T"), Bstr(u"C"), 1, &value), ProductError(5000));
  // Now the call succeeds with an empty answer, so the lookup gets past the server and finds no
  // pair: E_FAIL. The two logged calls show that a failed one is not remembered as done.
  context_->callResult = S_OK;
  EXPECT_EQ(Fields().CodeToValue(Bstr(u"T"), Bstr(u"C"), 1, &value), E_FAIL);
  EXPECT_EQ(context_->calls.size(), 2u);
  // The fields stay.
  EXPECT_TRUE(Field(u"BUG", u"BG_A"));
}

TEST_F(FieldsCollection, ReferencedValuesAnswerThroughTheReferenceFace) {
  context_->callAnswer = qv::gateway::SampleByCodeAnswer();
  ASSERT_EQ(Load(qv::gateway::SampleFieldRows()), S_OK);
  CComPtr<IDispatch> object;
  // The object the section hands out also answers for the reference interface, which uses the same
  // by-code pairs.
  ASSERT_EQ(section_->QueryDispatch(&object), S_OK);
  CComPtr<ICustomizationFieldReferences> references;
  ASSERT_EQ(object->QueryInterface(IID_ICustomizationFieldReferences, reinterpret_cast<void**>(&references)), S_OK);
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(references->GetReferenceValue(Bstr(u"PROJECT_NAMES"), Bstr(u"PN_NAME"), 1, &value), S_OK);
  EXPECT_EQ(qv::BstrView(value.bstrVal), u"Apollo");
  LONG id = 0;
  // Takes the VARIANT the previous call returned, so Apollo has to lead back to 1; it can be
  // cleared only after this.
  ASSERT_EQ(references->GetReferenceId(Bstr(u"PROJECT_NAMES"), Bstr(u"PN_NAME"), value, &id), S_OK);
  EXPECT_EQ(id, 1);
  VariantClear(&value);
}

}  // namespace
