/*
 * Builds the sample project's fixture data. The seeding functions write into a ProjectStore that
 * the caller passes in, declaring each table before they insert into it. The remaining functions
 * touch no store and return plain rows: the test list, which SeedSampleTests copies into TEST, and
 * field descriptions for the customization data. Folder ids tie the parts together, since a test's
 * folder number must be the id of a folder row inserted here. The folder field rows are derived
 * from the same schema functions that declare the folder tables, so the two stay in step.
 */
#include "tests/gateway/sample_project/sample_tests.h"

#include <string>

#include "platform/text/utf.h"
#include "tests/gateway/customization/fields_fixture.h"
#include "tests/gateway/entity_requests/entity_requests.h"

namespace qv::gateway {

const std::vector<SampleTest>& SampleTests() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. The second number of a row is a folder id: 3 and 4 are the Account and Catalog rows
  // that SeedSampleTests inserts.
  static const std::vector<SampleTest> rows = {{1, 3, u"Sign in", u"MANUAL"}, {2, 3, u"Sign out", u"MANUAL"},
                                               {3, 4, u"Search", u"FLOW"}};
  return rows;
}

void SeedSampleCategoryFields(ProjectStore& store) {
  store.AddTable({u"SYSTEM_FIELD",
                  u"SF_ID",
                  {{u"SF_TABLE_NAME", ColumnType::kText},
                   {u"SF_COLUMN_NAME", ColumnType::kText},
                   {u"SF_USER_LABEL", ColumnType::kText},
                   {u"SF_IS_ACTIVE", ColumnType::kText}},
                  u"",
                  u""});
  // Incremented before each use, so the subject gets key 1 and the six user columns get keys 2 to
  // 7.
  long long field = 0;
  store.Insert(u"SYSTEM_FIELD", ++field,
               {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_COLUMN_NAME", u"TS_SUBJECT"}, {u"SF_USER_LABEL", u"Subject"},
                {u"SF_IS_ACTIVE", u"Y"}});
  for (const char16_t* column : {u"TS_USER_HR_01", u"TS_USER_HR_02", u"TS_USER_HR_03", u"TS_USER_HR_04",
                                 u"TS_USER_HR_05", u"TS_USER_HR_06"}) {
    store.Insert(u"SYSTEM_FIELD", ++field,
                 {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_COLUMN_NAME", column}, {u"SF_USER_LABEL", u""},
                  {u"SF_IS_ACTIVE", u"N"}});
  }
}

void SeedSampleTests(ProjectStore& store) {
  store.AddTable(TestSchema());
  store.AddTable(FolderTreeTestFolders());
  // The key is a number, but the father's id is stored as text. A path is the father's path plus
  // three letters: AAAAA for Subject gives AAAAAAAA for Account and AAAAAAAB for Catalog. A new
  // folder has to keep both the father id and this prefix consistent.
  const auto folder = [&](long long id, const char16_t* father, const char16_t* name, const char16_t* path) {
    store.Insert(u"ALL_LISTS", id,
                 {{u"AL_FATHER_ID", father}, {u"AL_DESCRIPTION", name}, {u"AL_ABSOLUTE_PATH", path},
                  {u"AL_SYSTEM", u"A"}, {u"AL_VER_STAMP", u"1"}});
  };
  folder(2, u"0", u"Subject", u"AAAAA");
  folder(3, u"2", u"Account", u"AAAAAAAA");
  folder(4, u"2", u"Catalog", u"AAAAAAAB");
  // The third level the sample session's walk reaches, and a fourth it
  // does not.
  folder(5, u"3", u"Payments", u"AAAAAAAAAAA");
  folder(6, u"5", u"Refunds", u"AAAAAAAAAAAAAA");
  // The test-lab folders: the root, where the session's conversion makes
  // its new folder.
  store.AddTable(FolderTreeTestLabFolders());
  store.Insert(u"CYCL_FOLD", 0, {{u"CF_ITEM_NAME", u"Root"}, {u"CF_FATHER_ID", u"-1"}, {u"CF_ITEM_PATH", u"AAA"},
                                 {u"CF_ASSIGN_RCYC", u"-1"}, {u"CF_VER_STAMP", u"1"}});
  store.AddTable(DesignStepSchema());
  store.AddTable(TestParamsSchema());
  store.AddTable(StepParamsSchema());
  // The assets the tests use, none at first.
  store.AddTable(AssetRelationSchema());
  for (const SampleTest& test : SampleTests()) {
    // The folder id goes in as text, so folder 3 becomes "3", the same form in which AL_FATHER_ID
    // refers to a folder.
    store.Insert(u"TEST", test.id,
                 {{u"TS_NAME", test.name}, {u"TS_SUBJECT", qv::text::Utf8ToUtf16(std::to_string(test.folder))}, {u"TS_TYPE", test.type},
                  {u"TS_STEPS", u"0"}, {u"TS_CONFIGURATIONS_COUNT", u"0"}, {u"TS_TEST_VER_STAMP", u"1"}});
  }
}

std::vector<customization::SectionRow> SampleAttachmentFieldRows() {
  return {SampleFieldRow(u"CROS_REF", u"CR_FILE_SIZE", u"File Size", u"number", u"0", {{u"SF_IS_SYSTEM", u"Y"}}),
          SampleFieldRow(u"CROS_REF", u"CR_LAST_MODIFIED", u"Last Modified", u"date", u"0", {{u"SF_IS_SYSTEM", u"Y"}}),
          SampleFieldRow(u"TEST", u"TS_ATTACHMENT", u"Attachment", u"char", u"1",
                         {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_EDIT", u"N"}})};
}

std::vector<customization::SectionRow> SampleFolderFieldRows() {
  std::vector<customization::SectionRow> rows;
  // The braced list holds its own copies of both schemas until the loop ends, so the reference to
  // each stays valid.
  for (const TableSchema& table : {FolderTreeTestFolders(), FolderTreeTestLabFolders()}) {
    // A schema keeps its key column apart from the other columns. It is put in front here as a
    // number, because otherwise the key would get no field row.
    std::vector<std::pair<std::u16string, ColumnType>> columns{{table.keyColumn, ColumnType::kNumber}};
    columns.insert(columns.end(), table.columns.begin(), table.columns.end());
    for (const auto& [column, type] : columns) {
      const bool key = column == table.keyColumn;
      // The column name doubles as the label. Numbers get size 0 and all else 255, and the key
      // column is the one marked as key and not editable.
      rows.push_back({{u"SF_TABLE_NAME", table.name},
                      {u"SF_COLUMN_NAME", column},
                      {u"SF_USER_LABEL", column},
                      {u"SF_COLUMN_TYPE", type == ColumnType::kNumber ? u"number" : u"char"},
                      {u"SF_FIELD_SIZE", type == ColumnType::kNumber ? u"0" : u"255"},
                      {u"SF_IS_SYSTEM", u"Y"},
                      {u"SF_IS_ACTIVE", u"Y"},
                      {u"SF_IS_KEY", key ? u"Y" : u"N"},
                      {u"SF_IS_EDIT", key ? u"N" : u"Y"},
                      {u"SF_IS_CANFILTER", u"Y"},
                      {u"SF_GRANT_MODIFY", u"8"},
                      {u"SF_OWNER_SENSIBLE", u"0"}});
    }
  }
  return rows;
}

}  // namespace qv::gateway
