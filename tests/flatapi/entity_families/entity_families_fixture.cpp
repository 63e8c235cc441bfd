/*
 * Gives the flat API tests a small project held in an in-memory store, served to a real connection
 * through a test gateway. SetUp fills the tables and registers the request handlers; Hold then
 * opens the connection once and installs it under the server version a test asks for. Exports
 * write through the gateway into the store, where Stored reads the result back without the API.
 * The process state and API caches outlive a single test, so they are cleared on construction, in
 * TearDown and on destruction.
 */
#include "tests/flatapi/entity_families/entity_families_fixture.h"

#include <vector>

#include "flatapi/caches/api_caches.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/lookups/clean_up.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "tests/gateway/customization/fields_fixture.h"
#include "tests/gateway/sample_project/sample_permissions.h"

namespace qv::flatapi {

using gateway::SampleProject;

// The returned string is copied from the buffer up to its terminating zero, so the export must
// have written one.
std::string LastError() {
  char buffer[1023];
  QvAPI_GetLastErrorString(buffer);
  return buffer;
}

// Widening char by char is exact here, because to_string yields only ASCII digits and a minus
// sign: -2 becomes u"-2".
std::u16string Number(long long value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

EntityFamilies::EntityFamilies()
    : store_({SampleProject::Account().user, u"2026-12-14"}),
      requests_(gateway_, store_, {{u"GetBugValue", u"BUG"}}, gateway::RowLock{SampleProject::Account().user, u"pc"}) {
  ProcessState::Instance().Reset();
  DiscardRunBookAndCaches();
}

EntityFamilies::~EntityFamilies() {
  DiscardRunBookAndCaches();
  ProcessState::Instance().Reset();
}

void EntityFamilies::SetUp() {
  store_.AddTable(gateway::TestSetSchema());
  store_.AddTable(gateway::FolderTreeTestLabFolders());
  store_.AddTable(gateway::FolderTreeTestFolders());
  store_.AddTable(gateway::TestSchema());
  store_.AddTable(gateway::TestInstanceSchema());
  store_.AddTable(gateway::RunSchema());
  store_.AddTable(gateway::BugSchema());
  // The steps with the sample's user field, which a new step sends.
  gateway::TableSchema steps = gateway::RunStepSchema();
  steps.columns.push_back({u"ST_USER_01", gateway::ColumnType::kText});
  store_.AddTable(steps);
  store_.AddTable(gateway::DesignStepSchema());
  store_.Insert(u"CYCLE", 0, {{u"CY_CYCLE", u"default"}, {u"CY_FOLDER_ID", u"-2"}, {u"CY_CYCLE_VER_STAMP", u"1"}});
  store_.Insert(u"CYCL_FOLD", 0,
                {{u"CF_ITEM_NAME", u"Root"}, {u"CF_FATHER_ID", u"-1"}, {u"CF_ITEM_PATH", u"AAA"},
                 {u"CF_ASSIGN_RCYC", u"-1"}, {u"CF_VER_STAMP", u"1"}});
  // A folder's path extends its father's by three letters: Root has AAA, so Nightly below it has
  // AAAAAA. A folder added here has to follow both the father ID and the path.
  store_.Insert(u"CYCL_FOLD", 12,
                {{u"CF_ITEM_NAME", u"Nightly"}, {u"CF_FATHER_ID", u"0"}, {u"CF_ITEM_PATH", u"AAAAAA"},
                 {u"CF_ASSIGN_RCYC", u"-1"}, {u"CF_VER_STAMP", u"1"}});
  store_.Insert(u"CYCLE", 21, {{u"CY_CYCLE", u"Sprint 0"}, {u"CY_FOLDER_ID", u"12"}, {u"CY_CYCLE_VER_STAMP", u"1"}});
  // The apostrophe would end a quoted SQL literal, so a lookup by this name works only when the
  // statement escapes it.
  store_.Insert(u"CYCLE", 22, {{u"CY_CYCLE", u"O'Brien"}, {u"CY_FOLDER_ID", u"12"}, {u"CY_CYCLE_VER_STAMP", u"1"}});
  store_.Insert(u"ALL_LISTS", 2,
                {{u"AL_DESCRIPTION", u"Subject"}, {u"AL_FATHER_ID", u"0"}, {u"AL_ABSOLUTE_PATH", u"AAAAA"},
                 {u"AL_SYSTEM", u"A"}, {u"AL_VER_STAMP", u"1"}});
  for (const auto& [id, name] : {std::pair<long long, const char16_t*>{7, u"Login"}, {8, u"Logout"}}) {
    store_.Insert(u"TEST", id, {{u"TS_NAME", name}, {u"TS_SUBJECT", u"2"}, {u"TS_TYPE", u"MANUAL"},
                                {u"TS_STATUS", u"Ready"}, {u"TS_TEST_VER_STAMP", u"1"}});
  }
  // Row 8, in another set, has the id of test 8: the classic exports name
  // test 8's instance by the test, never that row.
  const long long instances[][4] = {{31, 21, 7, 1}, {32, 21, 7, 2}, {33, 21, 7, 4}, {34, 21, 8, 1}, {8, 22, 7, 3}};
  // The columns are instance ID, test set, test and instance number. Set 21 holds test 7 under
  // numbers 1, 2 and 4; number 3 stands in set 22, so a number is not a position in the set.
  for (const auto& row : instances) {
    store_.Insert(u"TESTCYCL", row[0],
                  {{u"TC_CYCLE_ID", Number(row[1])}, {u"TC_TEST_ID", Number(row[2])},
                   {u"TC_TEST_INSTANCE", Number(row[3])}, {u"TC_STATUS", u"No Run"}, {u"TC_TESTCYCLE_VER_STAMP", u"1"}});
  }
  // The run repeats the set, test and instance number of row 32 above (21, 7, 2); change them
  // together.
  store_.Insert(u"RUN", 51,
                {{u"RN_CYCLE_ID", u"21"}, {u"RN_TESTCYCL_ID", u"32"}, {u"RN_TEST_ID", u"7"}, {u"RN_TEST_INSTANCE", u"2"},
                 {u"RN_RUN_NAME", u"Run 1"}, {u"RN_STATUS", u"Passed"}, {u"RN_RUN_VER_STAMP", u"1"}});
  store_.Insert(u"BUG", 1, {{u"BG_SUMMARY", u"Crash on start"}, {u"BG_STATUS", u"Open"}});
  store_.Insert(u"BUG", 2, {{u"BG_SUMMARY", u"Slow report"}, {u"BG_STATUS", u"New"}});
  // The test sets a test stands in, listed through its instances.
  store_.AddCrossRelation({u"CYCLE", u"TESTSET-TEST", u"TESTCYCL", u"TC_TEST_ID", u"TC_CYCLE_ID", u"TEST"});
  requests_.ServeTestSets(gateway_);
  requests_.ServeQueries(gateway_);
  requests_.ServeSimpleKeyTables(gateway_, {{u"ALL_LISTS", u"AL_FATHER_ID", u""}, {u"CYCL_FOLD", u"CF_FATHER_ID", u""}});
  requests_.ServeFolderTrees(gateway_);
  requests_.ServeTests(gateway_);
  requests_.ServeTestInstances(gateway_);
  requests_.ServeRuns(gateway_);
  requests_.ServeRunSteps(gateway_);
  requests_.ServeDesignSteps(gateway_);
  requests_.ServePosts(gateway_, {{u"PostBug", u"BUG", u"", {}}});
  requests_.ServeDefects(gateway_, {u"PostBug", u"BUG", u"", {}});
}

// Caches and process state go first, while the connection still exists. real_ is empty in a test
// that never called Hold.
void EntityFamilies::TearDown() {
  DiscardRunBookAndCaches();
  ProcessState::Instance().Reset();
  if (real_) CallMethod(real_.get(), u"ReleaseConnection");
}

// Only the first call connects, so administrator has no effect later: Hold(9, 2) followed by
// Hold(10, 0) keeps the connection and its rights and changes just the version.
void EntityFamilies::Hold(long major, long minor, bool administrator) {
  if (!real_) {
    if (administrator) project_.SetAccountGroupMask(u"8");
    // Defects are deleted by no group (the administrators may do
    // anything); the sample account captures baselines.
    const std::vector<customization::SectionRow> actions = {
        {{u"AC_ACTION_NAME", u"ac_capture_baseline"}, {u"AC_GRANT_MASK", u"9"}, {u"AC_OWNER_SENSIBLE", u"-"}},
        {{u"AC_ACTION_NAME", u"ac_delete_bug"}, {u"AC_GRANT_MASK", u"0"}, {u"AC_OWNER_SENSIBLE", u"-"}},
    };
    // The rights and fields must be in place before Opened(), because connecting asks for the
    // customization.
    project_.Customization().SetSection(
        u"Actions", u"d3e1b0c5",
        customization::WriteSectionData({u"AC_ACTION_NAME", u"AC_GRANT_MASK", u"AC_OWNER_SENSIBLE"}, actions,
                                        customization::HeaderConvention::kNamed)
            .Str());
    gateway::ServeSampleFields(project_.Customization(), FieldRows(), FieldsDigest());
    CComPtr<IQvConnection13> opened = Opened();
    ASSERT_TRUE(opened);
    // QueryInterface adds a reference, which keeps the connection alive in real_ after opened goes
    // out of scope.
    ASSERT_EQ(opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&real_)), S_OK);
  }
  qv::testing::HoldForwarder(real_.get(), major, minor);
  // Drops what the API cached under the previous version. The connection's own objects keep their
  // values.
  ApiCaches::Instance().DropAll();
}

// Hold serves these rows together with FieldsDigest, so a fixture that overrides one to add fields
// overrides the other too.
std::vector<customization::SectionRow> EntityFamilies::FieldRows() const {
  return gateway::SampleFieldRowsWithRights();
}

// Names are pasted into the statement unescaped, so pass fixed ones. Stored(u"BUG", u"BG_BUG_ID",
// 2, u"BG_STATUS") gives "New" from the initial rows.
std::u16string EntityFamilies::Stored(const char16_t* table, const char16_t* key_column, long long id,
                                      const char16_t* column) {
  const auto rows = store_.RunStatement(u"SELECT " + std::u16string(column) + u" FROM " + table + u" WHERE " +
                                        key_column + u" = " + Number(id)).rows;
  return rows.empty() ? u"<none>" : rows.at(0).at(0);
}

}  // namespace qv::flatapi
