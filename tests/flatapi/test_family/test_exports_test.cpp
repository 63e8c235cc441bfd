// The test exports against the real object model at the loopback gateway,
// with the version named through the forwarding connection. The tests and
// the subject tree live in a project store of this test, which answers the
// test plan's requests and runs the lists' SQL, so that a fault in a
// filter shows as another test found, not only as another string.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "flatapi/caches/api_caches.h"
#include "flatapi/call_log/call_log.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/lookups/clean_up.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "flatapi/state/server_version.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "shared/files/file_methods.h"
#include "shared/settings/transport_registry.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/flatapi/support/forwarding_connection.h"
#include "tests/flatapi/support/held_forwarder.h"
#include "tests/gateway/customization/fields_fixture.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/sample_project/sample_permissions.h"

namespace qv::flatapi {
namespace {

using gateway::SampleProject;

using Buffer = qv::testing::CallerBuffer;

std::u16string Number(long long value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

std::string LastError() {
  char buffer[1023];
  QvAPI_GetLastErrorString(buffer);
  return buffer;
}

// The call log on, into a folder of this program's own, before the first
// export makes it.
struct CallLogOn {
  CallLogOn() {
    qv::shared::WriteProductRegValue(u"QV_CLNT_DEBUG", u"MASK", u"ALL");
    qv::shared::WriteProductRegValue(u"QV_CLNT_DEBUG", u"PATH", qv::text::Utf8ToUtf16(Folder().string()));
  }
  static const std::filesystem::path& Folder() {
    static const qv::testing::ScratchFolder folder;
    return folder.path();
  }
  static std::string Logged() {
    std::string text;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Folder(), error)) {
      std::ifstream file(entry.path(), std::ios::binary);
      text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return text;
  }
};

class TestExports : public CallLogOn, public qv::testing::ConnectionSession {
 protected:
  TestExports() {
    ProcessState::Instance().Reset();
    DiscardRunBookAndCaches();
    ApiCaches::Instance().testPaths.Create();
    ApiCaches::Instance().tests.Create();
  }
  ~TestExports() override {
    DiscardRunBookAndCaches();
    ProcessState::Instance().Reset();
  }

  void SetUp() override {
    store_.AddTable(gateway::TestSchema());
    store_.AddTable(gateway::FolderTreeTestFolders());
    Folder(2, u"0", u"Subject", u"AAAAA");
    Folder(3, u"2", u"Account", u"AAAAAAAA");
    Folder(4, u"2", u"Catalog", u"AAAAAAAB");
    Folder(5, u"3", u"Payments", u"AAAAAAAAAAA");
    // Names a filter reads otherwise unless they are quoted, beside the
    // tests such a reading would find.
    Test(1, 3, u"Sign in", u"Ready");
    Test(2, 3, u"Sign out", u"Design");
    Test(3, 4, u"Search", u"Ready");
    Test(4, 5, u"Refund", u"Design");
    Test(5, 4, u"a", u"Design");
    Test(6, 4, u"b", u"Design");
    Test(7, 4, u"a' OR 'b", u"Design");
    Test(8, 0, u"Loose", u"Design");
    requests_.ServeSimpleKeyTables(gateway_, {{u"ALL_LISTS", u"AL_FATHER_ID", u""}});
    requests_.ServeFolderTrees(gateway_);
    requests_.ServeTests(gateway_);
    requests_.ServeQueries(gateway_);
  }
  void TearDown() override {
    DiscardRunBookAndCaches();
    ProcessState::Instance().Reset();
    if (real_) CallMethod(real_.get(), u"ReleaseConnection");
  }
  void Folder(long long id, const char16_t* father, const char16_t* name, const char16_t* path) {
    store_.Insert(u"ALL_LISTS", id,
                  {{u"AL_FATHER_ID", father}, {u"AL_DESCRIPTION", name}, {u"AL_ABSOLUTE_PATH", path},
                   {u"AL_SYSTEM", u"A"}, {u"AL_VER_STAMP", u"1"}});
  }
  void Test(long long id, long long folder, const char16_t* name, const char16_t* status) {
    store_.Insert(u"TEST", id,
                  {{u"TS_NAME", name}, {u"TS_SUBJECT", Number(folder)}, {u"TS_TYPE", u"MANUAL"},
                   {u"TS_STATUS", status}, {u"TS_STEPS", u"0"}, {u"TS_TEST_VER_STAMP", u"1"}});
  }

  // The sample project opened, held through a forwarder naming the version.
  void Hold(long major, long minor) {
    if (!real_) {
      // The lists' statements need the command object, which the project
      // grants its administrators' group.
      project_.SetAccountGroupMask(u"8");
      std::vector<customization::SectionRow> fields = gateway::SampleFieldRowsWithRights();
      gateway::ServeSampleFields(project_.Customization(), fields, u"f1e9a3");
      CComPtr<IQvConnection13> opened = Opened();
      ASSERT_TRUE(opened);
      ASSERT_EQ(opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&real_)), S_OK);
    }
    qv::testing::HoldForwarder(real_.get(), major, minor);
    // The tool works through the storage.
    ProcessState::Instance().SetLanOnlyMode(0);
  }

  std::u16string Stored(long long id, const char16_t* column) {
    const auto rows = store_.RunStatement(u"SELECT " + std::u16string(column) + u" FROM TEST WHERE TS_TEST_ID = " +
                                          Number(id)).rows;
    return rows.empty() ? u"<none>" : rows.at(0).at(0);
  }
  bool StoredTest(long long id) { return store_.HasRow(u"TEST", id); }
  std::size_t Requests(std::u16string_view function) { return CallsOf(function).size(); }

  gateway::ProjectStore store_{{SampleProject::Account().user, u"2026-12-14"}};
  gateway::EntityRequests requests_{gateway_, store_, {}, gateway::RowLock{SampleProject::Account().user, u"pc"}};
  CComPtr<IDispatch> real_;
};

// Every export without a connection answers 1 and says nothing; the list
// above 920 is deprecated before anything else.
TEST_F(TestExports, WithoutAConnection) {
  ProcessState::Instance().SetServerVersion(900);
  Buffer path;
  int32_t key = -5;
  const struct {
    const char* name;
    int32_t result;
  } calls[] = {
      {"CreateTest", QvAPI_CreateTest(0, "t", "MANUAL", "u", 0, path, &key)},
      {"CopyTest", QvAPI_CopyTest(0, 1, "t", "MANUAL", "u", 0, path, &key)},
      {"DeleteTest", QvAPI_DeleteTest(1)},
      {"TestExists", QvAPI_TestExists("t", 2, &key)},
      {"TestIsLegal", QvAPI_TestIsLegal(0, 1, "p")},
      {"SetTestValue", QvAPI_SetTestValue(1, "TS_NAME", "x")},
      {"GetTestValue", QvAPI_GetTestValue(1, "TS_NAME", path)},
      {"GetTestFieldSize", QvAPI_GetTestFieldSize("TS_NAME", &key)},
      {"GetTestFullPath", QvAPI_GetTestFullPath(0, 1, path)},
      {"GetTestSubjectPath", QvAPI_GetTestSubjectPath(1, path)},
      {"FindTestByPath", QvAPI_FindTestByPath(0, "p", &key)},
      {"FindTestBySubjectPath", QvAPI_FindTestBySubjectPath("Subject\\t", &key)},
      {"CreateTestList", QvAPI_CreateTestList("SELECT TS_TEST_ID FROM TEST", &key)},
      {"TestListMove", QvAPI_TestListMove(1, &key)},
  };
  for (const auto& call : calls) {
    EXPECT_EQ(call.result, 1) << call.name;
  }
  EXPECT_EQ(key, -5);
  EXPECT_TRUE(path.Untouched());
  EXPECT_EQ(LastError(), "");
  ProcessState::Instance().SetServerVersion(1000);
  EXPECT_EQ(QvAPI_CreateTestList("SELECT TS_TEST_ID FROM TEST", &key), 2);
  EXPECT_EQ(LastError(), "Error: QvAPI_CreateTestList: this method is deprecated.From versions 'Halcyra' (10.00) and above.");
}

// A test made in a folder and through the connection's own factory; a name
// the folder holds already is "Duplicate test name", another refusal keeps
// its own message.
TEST_F(TestExports, CreatesTestsAndTellsADuplicateName) {
  Hold(10, 0);
  const struct {
    int32_t node;
    const char* name;
    const char16_t* folder;
  } cases[] = {{3, "Sign up", u"3"}, {0, "Anywhere", u""}, {-1, "Nowhere", u""}};
  for (const auto& c : cases) {
    Buffer path;
    int32_t key = -1;
    ASSERT_EQ(QvAPI_CreateTest(0, c.name, "MANUAL", "alice", c.node, path, &key), 0) << c.name << ": " << LastError();
    ASSERT_GT(key, 8);
    EXPECT_TRUE(StoredTest(key));
    EXPECT_EQ(Stored(key, u"TS_NAME"), qv::text::Utf8ToUtf16(c.name));
    EXPECT_EQ(Stored(key, u"TS_STATUS"), u"Design");
    EXPECT_EQ(Stored(key, u"TS_TYPE"), u"MANUAL");
    EXPECT_EQ(Stored(key, u"TS_RESPONSIBLE"), u"alice");
    EXPECT_EQ(Stored(key, u"TS_SUBJECT"), c.folder) << c.name;
    EXPECT_FALSE(path.Untouched());
  }

  Buffer path;
  int32_t key = -1;
  EXPECT_EQ(QvAPI_CreateTest(0, "Sign in", "MANUAL", "alice", 3, path, &key), 2);
  EXPECT_EQ(LastError(), "Duplicate test name");
  EXPECT_EQ(key, -1);
  EXPECT_TRUE(path.Untouched());

  // Another refusal of the post: its own message.
  gateway_.Serve(u"PostTest", gateway::Answer::Error(static_cast<long long>(static_cast<int>(0x80040000u + 1056)),
                                                     u"The folder is being moved."));
  EXPECT_EQ(QvAPI_CreateTest(0, "Sign up again", "MANUAL", "alice", 3, path, &key), 2);
  EXPECT_NE(LastError().find("The folder is being moved."), std::string::npos);
}

// Path mode 2 without direct file access: the test's folder in the local
// cache, left for the tool to make below its parent, and remembered, so
// the folder finds the test again.
TEST_F(TestExports, CreatesATestWithItsLocalFolder) {
  Hold(10, 0);
  Buffer path;
  int32_t key = -1;
  ASSERT_EQ(QvAPI_CreateTest(2, "Local", "MANUAL", "alice", 3, path, &key), 0) << LastError();
  const std::string local = path.str();
  ASSERT_FALSE(local.empty());
  EXPECT_NE(local.rfind("\\\\", 0), 0u) << local;
  EXPECT_EQ(ApiCaches::Instance().testPaths.Find(std::to_string(key)), std::optional<std::string>(local));
  const std::filesystem::path native(qv::sys::ToNativePath(local));
  EXPECT_FALSE(std::filesystem::exists(native)) << native;
  EXPECT_TRUE(std::filesystem::is_directory(native.parent_path())) << native;

  Buffer again;
  EXPECT_EQ(QvAPI_GetTestFullPath(2, key, again), 0) << LastError();
  EXPECT_EQ(again.str(), qv::shared::RemoveTrailingBackslash(local));
  int32_t found = -1;
  EXPECT_EQ(QvAPI_FindTestByPath(2, local.c_str(), &found), 0);
  EXPECT_EQ(found, key);
  EXPECT_EQ(QvAPI_TestIsLegal(2, key, local.c_str()), 0);
  EXPECT_EQ(QvAPI_TestIsLegal(2, key + 1, local.c_str()), 2);
  EXPECT_EQ(LastError(), "");
}

// The unique form gives the caller's name cut to 20 bytes, whatever the
// result.
TEST_F(TestExports, CreateUniqueTestCutsTheNameTo20Bytes) {
  Hold(10, 0);
  const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
  Buffer path, name;
  int32_t key = -1;
  ASSERT_EQ(QvAPI_CreateUniqueTest(0, thirty.c_str(), "MANUAL", "alice", 3, path, &key, name), 0) << LastError();
  EXPECT_EQ(name.str(), thirty.substr(0, 20));
  EXPECT_EQ(Stored(key, u"TS_NAME"), qv::text::Utf8ToUtf16(thirty));
  Buffer again;
  EXPECT_EQ(QvAPI_CreateUniqueTest(0, thirty.c_str(), "MANUAL", "alice", 3, path, &key, again), 2);
  EXPECT_EQ(again.str(), thirty.substr(0, 20));
  EXPECT_EQ(LastError(), "Duplicate test name");
}

// On a server of version 720 the factory makes the test from its name and
// the test's path below the repository is made here.
TEST_F(TestExports, CreatesATestOnTheRoadOfVersion720) {
  Hold(7, 2);
  ASSERT_EQ(ProcessState::Instance().ServerVersion(), 720);
  Buffer path;
  int32_t key = -1;
  ASSERT_EQ(QvAPI_CreateTest(0, "Long name here", "MANUAL", "alice", 3, path, &key), 0) << LastError();
  const std::string expected = "\\\\sample\\repository\\tests\\qv_" + std::to_string(key) + "\\Long_nam";
  EXPECT_EQ(path.str(), expected);
  // The object model keeps it relative to the test repository.
  EXPECT_EQ(Stored(key, u"TS_PATH"), u"qv_" + Number(key) + u"\\Long_nam");
  EXPECT_EQ(Stored(key, u"TS_STATUS"), u"Design");
  EXPECT_EQ(Stored(key, u"TS_RESPONSIBLE"), u"alice");
  EXPECT_EQ(QvAPI_CreateTest(0, "Long name here", "MANUAL", "alice", 3, path, &key), 2);
  EXPECT_EQ(LastError(), "Duplicate test name");
}

// A copy takes the source's other fields; delete removes a test.
TEST_F(TestExports, CopiesAndDeletesTests) {
  Hold(10, 0);
  ASSERT_EQ(QvAPI_SetTestValue(1, "TS_DESCRIPTION", "Signs the user in."), 0) << LastError();
  Buffer path;
  int32_t key = -1;
  // Not a flow: after a flow's post the object model looks up the flow's
  // component, and this project serves no components.
  ASSERT_EQ(QvAPI_CopyTest(0, 1, "Sign in again", "QUICKTEST_TEST", "bob", 4, path, &key), 0) << LastError();
  EXPECT_EQ(Stored(key, u"TS_NAME"), u"Sign in again");
  EXPECT_EQ(Stored(key, u"TS_TYPE"), u"QUICKTEST_TEST");
  EXPECT_EQ(Stored(key, u"TS_SUBJECT"), u"4");
  EXPECT_EQ(Stored(key, u"TS_DESCRIPTION"), u"Signs the user in.");
  EXPECT_EQ(Stored(key, u"TS_STATUS"), u"Ready");

  EXPECT_EQ(QvAPI_DeleteTest(key), 0) << LastError();
  EXPECT_FALSE(StoredTest(key));
}

// Names go into the filter quoted: a quote or " OR " finds only its own
// test; a folder's search takes its sub-folders.
TEST_F(TestExports, TestExistsFindsOnlyTheNamedTest) {
  Hold(10, 0);
  const struct {
    const char* name;
    int32_t folder;
    int32_t result;
    int32_t key;
  } cases[] = {
      {"Sign in", 3, 0, 1},    {"Sign in", 2, 0, 1},  {"Refund", 3, 0, 4},   {"Refund", 4, 11, 0},
      {"a' OR 'b", 4, 0, 7},   {"a", 4, 0, 5},        {"Nothing", 2, 11, 0}, {"Sign", 3, 11, 0},
  };
  for (const auto& c : cases) {
    int32_t key = -1;
    EXPECT_EQ(QvAPI_TestExists(c.name, c.folder, &key), c.result) << c.name << " in " << c.folder << ": " << LastError();
    EXPECT_EQ(key, c.key) << c.name << " in " << c.folder;
  }
  EXPECT_EQ(LastError(), "");
}

// Read by column name or by label; too long a value is cut at a whole
// character and answered 2 with no text; no such column: the object
// model's message.
TEST_F(TestExports, ReadsValuesByColumnOrLabel) {
  Hold(10, 0);
  const struct {
    const char* field;
    const char* value;
  } reads[] = {{"TS_NAME", "Sign in"}, {"ts_name", "Sign in"}, {"Test Name", "Sign in"},
               {"Status", "Ready"},    {"TS_STATUS", "Ready"}, {"Designer", ""}};
  for (const auto& r : reads) {
    Buffer value;
    EXPECT_EQ(QvAPI_GetTestValue(1, r.field, value), 0) << r.field << ": " << LastError();
    EXPECT_EQ(value.str(), r.value) << r.field;
  }

  const std::string memo = std::string(1021, 'm') + "\xC3\xA9" + std::string(977, 'n');
  ASSERT_EQ(memo.size(), 2000u);
  ASSERT_EQ(QvAPI_SetTestValue(2, "TS_DESCRIPTION", memo.c_str()), 0) << LastError();
  Buffer value;
  EXPECT_EQ(QvAPI_GetTestValue(2, "Description", value), 2);
  EXPECT_EQ(value.str(), std::string(1021, 'm'));
  EXPECT_EQ(LastError(), "");

  EXPECT_NE(Logged().find("FieldName = Description Value = " + std::string(1021, 'm')), std::string::npos);
  const std::string plain(2000, 'p');
  ASSERT_EQ(QvAPI_SetTestValue(4, "TS_DESCRIPTION", plain.c_str()), 0) << LastError();
  Buffer cut;
  EXPECT_EQ(QvAPI_GetTestValue(4, "TS_DESCRIPTION", cut), 2);
  EXPECT_EQ(cut.str(), plain.substr(0, 1022));
  Buffer none;
  EXPECT_EQ(QvAPI_GetTestValue(1, "Nothing", none), 2);
  EXPECT_NE(LastError(), "");
}

// A write posts the test; a value the object model refuses is its
// answer.
TEST_F(TestExports, WritesValues) {
  Hold(10, 0);
  EXPECT_EQ(QvAPI_SetTestValue(3, "TS_STATUS", "Repair"), 0) << LastError();
  EXPECT_EQ(Stored(3, u"TS_STATUS"), u"Repair");
  EXPECT_EQ(QvAPI_SetTestValue(3, "Status", "Ready"), 2);
  EXPECT_NE(LastError(), "");
  EXPECT_EQ(QvAPI_SetTestValue(3, "TS_NAME", "Search\\all"), 2);
  EXPECT_NE(LastError(), "");
  EXPECT_EQ(Stored(3, u"TS_NAME"), u"Search");
  EXPECT_EQ(Stored(3, u"TS_STATUS"), u"Repair");
}

// The post after a write lets the test's lock go; a lock the caller held
// is taken again, and none is left where the caller held none.
TEST_F(TestExports, AWriteKeepsTheCallersLock) {
  Hold(10, 0);
  const struct {
    long long key;
    bool locked;
  } cases[] = {{2, true}, {3, false}};
  const Variant tests = GetObjectProperty(real_.get(), u"TestFactory");
  for (const auto& c : cases) {
    if (c.locked) {
      const Variant test = GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(c.key)});
      CallMethod(test.AsObject(), u"LockObject");
      ASSERT_TRUE(store_.LockOf(u"TEST", c.key).has_value()) << c.key;
    }
    EXPECT_EQ(QvAPI_SetTestValue(static_cast<int32_t>(c.key), "TS_STATUS", "Repair"), 0) << LastError();
    EXPECT_EQ(Stored(c.key, u"TS_STATUS"), u"Repair") << c.key;
    EXPECT_EQ(store_.LockOf(u"TEST", c.key).has_value(), c.locked) << c.key;
  }
}

// The test's folder by its node id: the folder's path is what the field
// takes. A value that is no whole number, or no folder's id, goes to the
// object model as it is, which decides.
TEST_F(TestExports, WritesTheFolderByItsNodeId) {
  Hold(10, 0);
  const struct {
    const char* field;
    const char* value;
    int32_t result;
    const char16_t* folder;
  } cases[] = {
      {"Subject", "4", 0, u"4"},
      {"ts_subject", "5", 0, u"5"},
      {"SUBJECT", "2", 0, u"2"},
      {"TS_SUBJECT", "Subject\\Account", 0, u"3"},
      {"Subject", "3x", 2, u"3"},
      {"Subject", "99", 2, u"3"},
      {"Subject", "", 2, u"3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QvAPI_SetTestValue(1, c.field, c.value), c.result) << c.field << " " << c.value << ": " << LastError();
    EXPECT_EQ(Stored(1, u"TS_SUBJECT"), c.folder) << c.field << " " << c.value;
    EXPECT_EQ(LastError().empty(), c.result == 0) << c.field << " " << c.value;
  }
  // A test made in this session, its status changed, then moved.
  Buffer path;
  int32_t made = -1;
  ASSERT_EQ(QvAPI_CreateTest(0, "Moved", "MANUAL", "alice", 3, path, &made), 0) << LastError();
  ASSERT_EQ(QvAPI_SetTestValue(made, "TS_STATUS", "Ready"), 0) << LastError();
  EXPECT_EQ(QvAPI_SetTestValue(made, "Subject", "4"), 0) << LastError();
  EXPECT_EQ(Stored(made, u"TS_SUBJECT"), u"4");
  // The test is found in its new folder.
  ASSERT_EQ(QvAPI_SetTestValue(1, "Subject", "4"), 0) << LastError();
  EXPECT_EQ(Stored(1, u"TS_SUBJECT"), u"4");
  int32_t key = -1;
  EXPECT_EQ(QvAPI_FindTestBySubjectPath("Subject\\Catalog\\Sign in", &key), 0);
  EXPECT_EQ(key, 1);
}

// Column widths from the connection's field list, asked afresh.
TEST_F(TestExports, FieldSizes) {
  Hold(10, 0);
  const struct {
    const char* column;
    int32_t result;
    int32_t size;
  } cases[] = {{"TS_NAME", 0, 255}, {"ts_status", 0, 70}, {"TS_NOTHING", 2, -7}, {"BG_SUMMARY", 2, -7}, {"Test Name", 2, -7}};
  for (const auto& c : cases) {
    int32_t size = -7;
    EXPECT_EQ(QvAPI_GetTestFieldSize(c.column, &size), c.result) << c.column;
    EXPECT_EQ(size, c.size) << c.column;
    EXPECT_EQ(LastError(), c.result == 0 ? "" : "Field not found") << c.column;
  }
}

// The list cursor over the host's SQL, up to 920; a direction it does not
// know stays.
TEST_F(TestExports, ListsTestsBySqlAndMovesTheCursor) {
  Hold(9, 2);
  int32_t size = -1;
  ASSERT_EQ(QvAPI_CreateTestList("SELECT TS_TEST_ID FROM TEST WHERE TS_SUBJECT = 4 ORDER BY TS_TEST_ID", &size), 0)
      << LastError();
  EXPECT_EQ(size, 4);
  const struct {
    int32_t direction;
    int32_t key;
  } moves[] = {{5, 3}, {1, 5}, {1, 6}, {0, 6}, {4, 7}, {2, 6}, {3, 3}, {-1, 3}};
  for (const auto& m : moves) {
    int32_t key = -1;
    EXPECT_EQ(QvAPI_TestListMove(m.direction, &key), 0) << m.direction << ": " << LastError();
    EXPECT_EQ(key, m.key) << m.direction;
  }
  EXPECT_EQ(QvAPI_CreateTestList("SELECT NOTHING FROM NOWHERE", &size), 2);
  EXPECT_NE(LastError(), "");
}

// Found by subject path: the tag dropped, the answer kept, a second call
// answered from the cache; a bare name is a test outside every folder.
TEST_F(TestExports, FindsTestsBySubjectPath) {
  Hold(10, 0);
  const struct {
    const char* path;
    int32_t result;
    int32_t key;
  } cases[] = {
      {"[qv]\\Subject\\Account\\Sign in", 0, 1}, {"Subject\\Account\\Sign out\\", 0, 2},
      {"Subject\\Catalog\\a' OR 'b", 0, 7},      {"Subject\\Catalog\\a", 0, 5},
      {"Subject\\Account\\Refund", 0, 4},         {"Loose", 0, 8},
      {"[unattached]\\Loose", 0, 8},               {"Sign in", 2, -1},
      {"Subject\\Nothing", 2, -1},                 {"[qv]\\", 2, -1},
  };
  for (const auto& c : cases) {
    int32_t key = -1;
    EXPECT_EQ(QvAPI_FindTestBySubjectPath(c.path, &key), c.result) << c.path << ": " << LastError();
    EXPECT_EQ(key, c.key) << c.path;
  }
  EXPECT_EQ(LastError(), "");
  const std::size_t asked = gateway_.Log().Requests().size();
  int32_t key = -1;
  EXPECT_EQ(QvAPI_FindTestBySubjectPath("[QV]Subject\\Account\\Sign in", &key), 0);
  EXPECT_EQ(key, 1);
  // The folder of a test found so comes from the cache too.
  Buffer folder;
  EXPECT_EQ(QvAPI_GetTestSubjectPath(1, folder), 0);
  EXPECT_EQ(folder.str(), "Subject\\Account");
  EXPECT_EQ(gateway_.Log().Requests().size(), asked);
  const std::string logged = Logged();
  EXPECT_NE(logged.find("Found in cache. TestKey = 1"), std::string::npos);
  EXPECT_NE(logged.find("SubjectPath = [QV]Subject\\Account\\Sign in"), std::string::npos);
  EXPECT_NE(logged.find("tname = a' OR 'b spath = Subject\\Catalog"), std::string::npos);
}

// A test found by its subject path and then moved, renamed or deleted is
// no longer found there (a write through the key found would land on it),
// and the folder told for it is the one it is in now.
TEST_F(TestExports, ATestMovedRenamedOrDeletedIsNotFoundAtItsOldPath) {
  Hold(10, 0);
  const struct {
    const char* path;
    int32_t key;
    const char* field;  // null: the test is deleted
    const char* value;
  } cases[] = {
      {"Subject\\Account\\Sign in", 1, "Subject", "4"},
      {"Subject\\Account\\Sign out", 2, "TS_NAME", "Signed out"},
      {"Subject\\Account\\Payments\\Refund", 4, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    int32_t key = -1;
    ASSERT_EQ(QvAPI_FindTestBySubjectPath(c.path, &key), 0) << c.path << ": " << LastError();
    ASSERT_EQ(key, c.key) << c.path;
    if (c.field) {
      ASSERT_EQ(QvAPI_SetTestValue(c.key, c.field, c.value), 0) << c.path << ": " << LastError();
    } else {
      ASSERT_EQ(QvAPI_DeleteTest(c.key), 0) << c.path << ": " << LastError();
    }
    key = -1;
    EXPECT_EQ(QvAPI_FindTestBySubjectPath(c.path, &key), 2) << c.path;
    EXPECT_EQ(key, -1) << c.path;
  }
  Buffer folder;
  EXPECT_EQ(QvAPI_GetTestSubjectPath(1, folder), 0) << LastError();
  EXPECT_EQ(folder.str(), "Subject\\Catalog");
  int32_t key = -1;
  EXPECT_EQ(QvAPI_FindTestBySubjectPath("Subject\\Catalog\\Sign in", &key), 0) << LastError();
  EXPECT_EQ(key, 1);
}

// A test's folder in the subject tree asked of the server, and a test that
// does not exist.
TEST_F(TestExports, SubjectPathsOfTests) {
  Hold(10, 0);
  Buffer folder;
  EXPECT_EQ(QvAPI_GetTestSubjectPath(4, folder), 0) << LastError();
  EXPECT_EQ(folder.str(), "Subject\\Account\\Payments");
  Buffer missing;
  EXPECT_EQ(QvAPI_GetTestSubjectPath(99, missing), 2);
  const std::string text = LastError();
  EXPECT_TRUE(text.empty() || text.rfind("Error getting subject path: ", 0) == 0) << text;
}

// A test's server folder: its stored path below the test repository, and
// the test found by it again.
TEST_F(TestExports, ServerFoldersOfTests) {
  store_.Update(u"TEST", 3, u"TS_PATH", u"Search3");
  store_.Update(u"TEST", 5, u"TS_PATH", u"Search");
  Hold(10, 0);
  Buffer folder;
  ASSERT_EQ(QvAPI_GetTestFullPath(0, 3, folder), 0) << LastError();
  EXPECT_EQ(folder.str(), "\\\\sample\\repository\\tests\\Search3");
  const struct {
    const char* path;
    int32_t result;
    int32_t key;
  } cases[] = {
      {"\\\\sample\\repository\\tests\\Search3", 0, 3},  {"\\\\SAMPLE\\repository\\tests\\search3\\", 0, 3},
      {"\\\\sample\\repository\\tests\\Search", 0, 5},   {"\\\\sample\\repository\\tests\\Search4", 2, -1},
      {"", 2, -1},
  };
  for (const auto& c : cases) {
    int32_t key = -1;
    EXPECT_EQ(QvAPI_FindTestByPath(0, c.path, &key), c.result) << c.path << ": " << LastError();
    EXPECT_EQ(key, c.key) << c.path;
  }
  Buffer missing;
  EXPECT_EQ(QvAPI_GetTestFullPath(0, 99, missing), 2);
}

// The key read out of a local test folder when no cache names it.
TEST_F(TestExports, FindsTestsByTheirFolders) {
  Hold(10, 0);
  ApiCaches::Instance().testPaths.Store("3", "C:\\cache\\Search");
  const struct {
    const char* path;
    int32_t result;
    int32_t key;
  } cases[] = {
      {"c:\\CACHE\\search", 0, 3},
      {"C:\\cache\\DEMO@Sample\\test\\qv_12\\12\\x", 0, 12},
      {"C:\\cache\\DEMO@Sample\\Test\\12\\12", 0, 12},
      {"C:\\cache\\Sample\\test\\12\\12", 2, -1},
      {"C:\\cache\\DEMO@Sample\\test\\12\\0", 2, -1},
      {"C:\\cache\\DEMO@Sample\\test\\13\\12", 2, -1},
      {"C:\\cache\\DEMO@Sample\\tests\\12\\12", 2, -1},
  };
  for (const auto& c : cases) {
    int32_t key = -1;
    EXPECT_EQ(QvAPI_FindTestByPath(2, c.path, &key), c.result) << c.path;
    EXPECT_EQ(key, c.key) << c.path;
    EXPECT_EQ(QvAPI_TestIsLegal(2, 12, c.path), c.key == 12 ? 0 : 2) << c.path;
  }
  EXPECT_EQ(LastError(), "");
}

}  // namespace
}  // namespace qv::flatapi
