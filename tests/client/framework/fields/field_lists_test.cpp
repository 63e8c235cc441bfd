// The field query over the descriptions, the default query of each table
// and the automation field lists made from them.
#include <gtest/gtest.h>

#include "client/core/values/variant_list.h"
#include "client/framework/fields/field_object_creator.h"
#include "client/framework/fields/field_query.h"
#include "tests/client/framework/fields/fields_fixture.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::testing::Field;
using qv::testing::FieldsSession;

constexpr HRESULT kInvalidParam = 0x800413EC;  // 5100
using qv::testing::kInvalidType;

std::vector<std::u16string> Texts(const std::vector<CBstr>& names) {
  std::vector<std::u16string> texts;
  for (const CBstr& name : names) texts.push_back(name.Str());
  return texts;
}

// The field objects made, as (column, type, cross-table mark).
struct MadeField {
  std::u16string column;
  LONG type;
  bool crossTable;
  bool operator==(const MadeField&) const = default;
};

// The tests share the same thirteen rows. Field objects are made through the creator registered
// here, which notes each call in `made`, so the order and the arguments of the calls can be
// compared.
class FieldListsTest : public ::testing::Test {
 protected:
  FieldListsTest() {
    session.customization->rows = {
        Field(u"BG_STATUS", u"BUG", {{u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_REQUIRED", u"Y"}, {u"SF_ROOT_ID", u"12"}}),
        Field(u"BG_USER_01", u"BUG", {{u"SF_IS_ACTIVE", u"N"}, {u"SF_IS_REQUIRED", u"y"}}),
        Field(u"BG_USER_02", u"BUG", {{u"SF_ROOT_ID", u"abc"}}),
        Field(u"BG_USER_03", u"BUG", {{u"SF_IS_ACTIVE", u"y"}}),
        Field(u"RN_RUN_NAME", u"RUN", {{u"SF_USER_LABEL", u"b run"}}),
        Field(u"RN_STATUS", u"RUN", {{u"SF_USER_LABEL", u"Status"}}),
        Field(u"RN_USER_01", u"RUN"),
        Field(u"RN_HOST", u"RUN", {{u"SF_USER_LABEL", u"Host"}}),
        Field(u"TS_NAME", u"TEST", {{u"SF_USER_LABEL", u"Name"}}),
        Field(u"TS_STATUS", u"TEST", {{u"SF_USER_LABEL", u"Status"}}),
        Field(u"CY_CYCLE", u"CYCLE", {{u"SF_USER_LABEL", u"Name"}}),
        Field(u"TSC_NAME", u"TEST_CONFIGS", {{u"SF_USER_LABEL", u"Configuration"}}),
        Field(u"BAD_TYPE", u"ODD", {{u"SF_COLUMN_TYPE", u"blob"}}),
    };
    // The creator is registered outside the fixture and holds `this`, so the destructor has to
    // take it out again before the fixture is gone.
    SetFieldObjectCreator([this](const CRemApiLinkXPtr&, const CBstr& column, LONG type, bool crossTable,
                                 std::weak_ptr<CSystemFields> metadata, IDispatch** field) {
      made.push_back({column.Str(), type, crossTable});
      // The creator gets only a weak reference to the metadata, which has to be alive while the
      // list is made.
      EXPECT_FALSE(metadata.expired());
      CComPtr<IList> object;
      CVariantList::CreateList(&object);
      *field = object.Detach();
      return S_OK;
    });
    fields = session.Metadata();
  }
  ~FieldListsTest() override { SetFieldObjectCreator({}); }

  std::vector<std::u16string> Select(const char16_t* query) {
    std::vector<CBstr> names;
    fields->GetTableFields(CBstr(query), names);
    return Texts(names);
  }

  FieldsSession session;
  std::vector<MadeField> made;
  std::shared_ptr<CSystemFields> fields;
};

// Conditions inside one record must all hold, and values compare without case: !Y takes BG_USER_01
// (N) and BG_USER_02 (empty) but leaves out BG_USER_03, whose value is y.
TEST_F(FieldListsTest, Queries) {
  ASSERT_TRUE(fields);
  struct Case {
    const char16_t* query;
    std::vector<std::u16string> selected;
  } cases[] = {
      {u"{SF_TABLE_NAME:BUG,SF_IS_ACTIVE:!Y}", {u"BG_USER_01", u"BG_USER_02"}},
      {u"{SF_TABLE_NAME:bug,SF_IS_ACTIVE:Y}", {u"BG_STATUS", u"BG_USER_03"}},
      // Two records: the union, each field once.
      {u"{SF_COLUMN_NAME:BG_STATUS}{SF_TABLE_NAME:BUG,SF_IS_REQUIRED:Y}", {u"BG_STATUS", u"BG_USER_01"}},
      // A column SYSTEM_FIELD lacks fails its record, negated or not.
      {u"{SF_TABLE_NAME:BUG,SF_NO_SUCH:!x}{SF_COLUMN_NAME:TS_NAME}", {u"TS_NAME"}},
      // An empty value matches an empty property only.
      {u"{SF_TABLE_NAME:BUG,SF_IS_ACTIVE:}", {u"BG_USER_02"}},
      // A record without entries matches nothing.
      {u"{}", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Select(c.query), c.selected)
        << std::string(c.query, c.query + std::char_traits<char16_t>::length(c.query));
  }
  EXPECT_EQ(Select(u"").size(), session.customization->rows.size());  // no record: every field
}

TEST_F(FieldListsTest, DefaultQueriesOfTables) {
  using qv::fields::BuildTableFieldQuery;
  using qv::fields::ReadFieldQuery;
  struct Case {
    const char16_t* table;
    bool crossTable;
    std::size_t records;
    const char16_t* ownTable;
  } cases[] = {
      {u"BUG", false, 1, u"BUG"},
      {u"BUG_LINK", true, 3, u"LINK"},
      {u"BPM_LINK", false, 1, u"BPM_LINKS"},
      {u"BPM_LINKS", true, 3, u"BPM_LINKS"},
      {u"REQ_COVERAGE_TYPE", true, 3, u"REQ_COVER"},
      {u"TEST_COVERAGE_TYPE", true, 3, u"REQ_COVER"},
      {u"TESTCYCL", true, 6, u"TESTCYCL"},
      {u"testcycl", false, 1, u"testcycl"},  // table names compare with case
      {u"CYCL_FOLD", false, 2, u"CYCL_FOLD"},
      {u"EXECUTION_V", false, 3, u"EXECUTION_V"},
      {u"RUN", true, 4, u"RUN"},
  };
  for (const Case& c : cases) {
    // The query is built as text and parsed back, so the checks are on records rather than
    // spelling. The cross-table mark does not follow from the record count: EXECUTION_V has three
    // records without it, BUG_LINK three with it.
    const auto query = BuildTableFieldQuery(CBstr(c.table));
    const auto records = ReadFieldQuery(query.text);
    const std::string name(c.table, c.table + std::char_traits<char16_t>::length(c.table));
    EXPECT_EQ(query.crossTable, c.crossTable) << name;
    // ASSERT, because the next lines index into the records.
    ASSERT_EQ(records.size(), c.records) << name;
    ASSERT_EQ(records[0].size(), 1u);
    EXPECT_EQ(records[0][0].first.Str(), u"SF_TABLE_NAME");
    EXPECT_EQ(records[0][0].second.Str(), c.ownTable) << name;
  }
  // The requirement records leave three columns out.
  const auto links = ReadFieldQuery(BuildTableFieldQuery(CBstr(u"BPM_LINKS")).text);
  EXPECT_EQ(links[1].back().second.Str(), u"!RQ_REQ_VER_STAMP");
  EXPECT_EQ(links[1].size(), 6u);
}

TEST_F(FieldListsTest, ARunsListAddsTheTestTestSetAndConfigurationNames) {
  ASSERT_TRUE(fields);
  CComPtr<IList> list;
  ASSERT_EQ(fields->CreateFieldsList(CBstr(u"RUN"), &list, session.link), S_OK);
  // Labelled fields by label, upper case before lower, equal labels in
  // query order; the unlabelled last.
  const std::vector<MadeField> expected = {
      {u"TSC_NAME", QvOLE_STRING, true}, {u"RN_HOST", QvOLE_STRING, true},  {u"TS_NAME", QvOLE_STRING, true},
      {u"CY_CYCLE", QvOLE_STRING, true}, {u"RN_STATUS", QvOLE_STRING, true}, {u"RN_RUN_NAME", QvOLE_STRING, true},
      {u"RN_USER_01", QvOLE_STRING, true},
  };
  // Four RUN rows and three from other tables make seven. The labels sort as Configuration, Host,
  // Name, Name, Status, b run, so TS_NAME precedes CY_CYCLE only by its place in the query, and
  // RN_USER_01 without a label ends the list. RUN's own fields carry the cross-table mark too.
  EXPECT_EQ(made, expected);
  LONG count = 0;
  list->get_Count(&count);
  EXPECT_EQ(count, 7);

  // The list is made once and shared, until the table's list is dropped.
  CComPtr<IList> again;
  // The kept list is found whatever the case of the table name, and no field object is made again:
  // `made` stays at seven.
  ASSERT_EQ(fields->CreateFieldsList(CBstr(u"run"), &again, session.link), S_OK);
  EXPECT_EQ(again.get(), list.get());
  EXPECT_EQ(made.size(), 7u);
  fields->InvalidateFieldsList(CBstr(u"RUN"));
  // Emptied first, because &again lets the call write straight over the pointer held.
  again = nullptr;
  ASSERT_EQ(fields->CreateFieldsList(CBstr(u"RUN"), &again, session.link), S_OK);
  // `list` still holds the old list, so the new one cannot have been given the same address.
  EXPECT_NE(again.get(), list.get());
}

TEST_F(FieldListsTest, FieldListFailures) {
  ASSERT_TRUE(fields);
  CComPtr<IList> list;
  EXPECT_EQ(fields->CreateFieldsList(CBstr(), &list, session.link), kInvalidParam);
  EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"Invalid entity type.");
  EXPECT_EQ(fields->CreateFieldsList(CBstr(u"BUG"), nullptr, session.link), E_POINTER);

  // One field of an unknown type fails the whole list, and nothing is kept.
  EXPECT_EQ(fields->CreateFieldsList(CBstr(u"ODD"), &list, session.link), kInvalidType);
  EXPECT_FALSE(list);
  // The second call has to fail in the same way; if the failed attempt had left a list behind, it
  // would be handed out here.
  EXPECT_EQ(fields->CreateFieldsList(CBstr(u"ODD"), &list, session.link), kInvalidType);

  SetFieldObjectCreator({});
  // No BUG list has been kept so far, as the only earlier call for it ended in E_POINTER, so this
  // call does need the creator.
  EXPECT_EQ(fields->CreateFieldsList(CBstr(u"BUG"), &list, session.link), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(list);
}

TEST_F(FieldListsTest, RequiredFieldsAndRootIdsOfATable) {
  ASSERT_TRUE(fields);
  CSystemFields::RequiredMap required;
  fields->GetRequiredFields(required, CBstr(u"BUG"));
  // Counted before the lookups below: operator[] adds a missing key with a zero value, which would
  // pass for VARIANT_FALSE.
  EXPECT_EQ(required.size(), 4u);
  // Keys compare without case: the row says BG_STATUS.
  EXPECT_EQ(required[CBstr(u"bg_status")], VARIANT_TRUE);
  EXPECT_EQ(required[CBstr(u"BG_USER_01")], VARIANT_TRUE);
  EXPECT_EQ(required[CBstr(u"BG_USER_02")], VARIANT_FALSE);
  // The stale entry has to go: a map that was only added to would hold five entries.
  CSystemFields::RequiredMap again{{CBstr(u"STALE"), VARIANT_TRUE}};
  fields->GetRequiredFields(again, CBstr(u"bug"));  // from the cache
  EXPECT_EQ(again.size(), 4u);

  CSystemFields::RootIdMap roots;
  fields->GetFieldRootIds(roots, CBstr(u"BUG"));
  EXPECT_EQ(roots.size(), 4u);
  // "12" is read as a number; a missing root id (BG_USER_01) and one that is no number ("abc" in
  // BG_USER_02) both give 0.
  EXPECT_EQ(roots[CBstr(u"BG_STATUS")], 12);
  EXPECT_EQ(roots[CBstr(u"BG_USER_01")], 0);
  EXPECT_EQ(roots[CBstr(u"BG_USER_02")], 0);
}

}  // namespace
