// The lookups that read the host's keys and texts, the caches and the
// folders they keep, and the default run name, without a server.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "flatapi/caches/api_caches.h"
#include "flatapi/lookups/keys.h"
#include "flatapi/lookups/run_lookup.h"
#include "flatapi/lookups/sql_text.h"
#include "flatapi/lookups/test_paths.h"
#include "flatapi/state/default_run_name.h"
#include "flatapi/state/process_state.h"
#include "platform/text/utf.h"
#include "client/core/text/cbstr.h"
#include "tests/client/support/scripted_object.h"
#include "platform/system/fake_clock.h"
#include "tests/client/support/scratch_folder.h"

namespace qv::flatapi {
namespace {

// The caches are one instance for the whole process, so they are dropped before and after each
// test: entries left by other code cannot decide a result here, and none made here reach a later
// test.
class LookupsTest : public ::testing::Test {
 protected:
  LookupsTest() { ApiCaches::Instance().DropAll(); }
  ~LookupsTest() override { ApiCaches::Instance().DropAll(); }
};

using qv::testing::ScriptedObject;

// The returned value carries a reference of its own, so clearing it in the receiver leaves the
// caller's CComPtr with a live object. The object must not be null, since AddRef is called on it
// unchecked.
VARIANT HeldObject(IDispatch* object) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  value.pdispVal = object;
  object->AddRef();
  return value;
}

// A key that is VT_NULL, as opposed to the VT_EMPTY of a default Variant; the lookups must treat
// both as no key.
Variant Null() {
  VARIANT raw;
  VariantInit(&raw);
  raw.vt = VT_NULL;
  return Variant::Adopt(raw);
}

TEST_F(LookupsTest, TestAndInstanceFromKeys) {
  // The key is split at its first tilde and each side is read alone, with -1 for a side that is no
  // number: "12~3~4" gives test 12, but "3~4" is no instance. Without a tilde the whole key is the
  // instance, so "12" gives -1 and 12. A leading blank spoils the test side only.
  const struct {
    Variant key;
    long test;
    long instance;
  } cases[] = {
      {Variant::Text("12~3"), 12, 3},     {Variant::Text("12"), -1, 12},     {Variant::Text(""), -1, -1},
      {Variant(), -1, -1},                {Null(), -1, -1},                  {Variant::Text("a~3"), -1, 3},
      {Variant::Text("12~b"), 12, -1},    {Variant::Text("~"), -1, -1},      {Variant::Text("12~3~4"), 12, -1},
      {Variant::Int(7), -1, 7},           {Variant::Text(" 12~3"), -1, 3},
  };
  for (const auto& c : cases) {
    // This is only the label of a failure; keys that hold no text get a fixed one instead of being
    // converted.
    const std::string shown = c.key.IsEmpty() || c.key.Raw().vt == VT_NULL ? "(none)" : c.key.AsText();
    EXPECT_EQ(TestIdFromKey(c.key), c.test) << shown;
    EXPECT_EQ(InstanceFromKey(c.key), c.instance) << shown;
  }
}

TEST_F(LookupsTest, TestSetSpecsFromTextsAndRecords) {
  // With -1 as the test, the record's key is kept whatever test it names. With a real id the key
  // must start with that test: "12~3" is kept for 12 and dropped for 13, while the name is taken
  // in both cases.
  const struct {
    const char* text;
    long test;
    const char* name;
    const char* key;  // null: empty
  } cases[] = {
      {"Nightly\\Smoke", -1, "Nightly\\Smoke", nullptr},
      {"{test_set:Smoke,testcycle_id:12~3}", 12, "Smoke", "12~3"},
      {"{TEST_SET:\"O'Brien\",TESTCYCLE_ID:\"12~3\"}", -1, "O'Brien", "12~3"},
      // The key names another test than the one asked about: no key.
      {"{test_set:Smoke,testcycle_id:12~3}", 13, "Smoke", nullptr},
      {"{test_set:Smoke,testcycle_id:\\00000004\\12~3}", 12, "Smoke", "12~3"},
      // A text that is no record stays the name.
      {"{test_set:Smoke", 12, "{test_set:Smoke", nullptr},
  };
  for (const auto& c : cases) {
    // Both results are made anew for each row, so a key left by the row before cannot pass for
    // this one's.
    std::string name;
    Variant key;
    ParseTestSetSpec(c.text, c.test, name, key);
    EXPECT_EQ(name, c.name) << c.text;
    if (c.key) {
      EXPECT_EQ(key.AsText(), c.key) << c.text;
    } else {
      EXPECT_TRUE(key.IsEmpty()) << c.text;
    }
  }
}

TEST_F(LookupsTest, ExpSuffixAndSqlLiterals) {
  // The suffix counts in any letter case, but only whole and at the very end of the text: at the
  // front, or without its opening "<[", it stays.
  EXPECT_EQ(StripExpSuffix("\\\\srv\\tests\\t1<[EXP]>"), "\\\\srv\\tests\\t1");
  EXPECT_EQ(StripExpSuffix("t1<[exp]>"), "t1");
  EXPECT_EQ(StripExpSuffix("<[EXP]>t1"), "<[EXP]>t1");
  EXPECT_EQ(StripExpSuffix("EXP]>"), "EXP]>");
  // Each quote inside the text is doubled and the whole is put in quotes, so O'Brien stays one
  // literal instead of ending after the O.
  EXPECT_EQ(SqlLiteral("O'Brien"), "'O''Brien'");
  EXPECT_EQ(SqlLiteral("x' OR '1'='1"), "'x'' OR ''1''=''1'");
  EXPECT_EQ(SqlInteger(-12), "-12");
}

TEST_F(LookupsTest, CachesCompareNamesInAnyCaseAndLiveUntilDropped) {
  // The reference is used again after DropAll: dropping empties the cache in place and leaves the
  // object itself standing. Exists turns true with the first Store, without a separate Create.
  NameValueCache& sets = ApiCaches::Instance().testSetIds;
  EXPECT_FALSE(sets.Exists());
  sets.Store("Nightly\\Smoke", "26");
  EXPECT_EQ(sets.Find("NIGHTLY\\smoke"), "26");
  // The same name in other letters replaces the value instead of adding an entry, so the count
  // stays 1 and the first spelling now finds 27.
  sets.Store("nightly\\SMOKE", "27");
  EXPECT_EQ(sets.Count(), 1u);
  EXPECT_EQ(sets.Find("Nightly\\Smoke"), "27");
  ApiCaches::Instance().DropAll();
  EXPECT_FALSE(sets.Exists());
  EXPECT_EQ(sets.Find("Nightly\\Smoke"), std::nullopt);
}

TEST_F(LookupsTest, TestPathsAreKeptOnlyOnceTheCacheExists) {
  // Unlike Store on the cache itself, RememberTestPath does not create a missing cache: the path
  // is dropped, and the later lookup gives an empty text.
  RememberTestPath(5, "/tmp/t5");
  EXPECT_EQ(CachedTestPath(5), "");
  ApiCaches::Instance().testPaths.Create();
  // Tests 9 and 7 share a folder but for letter case, and 9 is stored first. As 9 is also the
  // larger id, the reverse lookup below cannot pass by picking the smallest id.
  RememberTestPath(9, "/tmp/Shared");
  RememberTestPath(5, "/tmp/t5");
  RememberTestPath(7, "/tmp/shared");
  EXPECT_EQ(CachedTestPath(5), "/tmp/t5");
  RememberTestPath(5, "/tmp/t5b");
  EXPECT_EQ(CachedTestPath(5), "/tmp/t5b");
  // The entry stored first among those of that folder, in any case.
  EXPECT_EQ(TestIdFromCachedPath("/TMP/SHARED"), 9);
  EXPECT_EQ(TestIdFromCachedPath("/tmp/none"), -1);
}

TEST_F(LookupsTest, GuiFileAgesOfNamedFilesOrOfTheFolder) {
  qv::testing::ScratchFolder folder;
  const std::string base = folder.path().string();
  for (const char* name : {"Main.gui", "b.GUI", "notes.txt"}) std::ofstream(base + "/" + name) << "x";
  // A folder whose name ends like a GUI file must not be taken for one when the base folder is
  // listed.
  std::filesystem::create_directory(base + "/dir.gui");
  NameValueCache& ages = ApiCaches::Instance().guiFileAges;
  const auto age = [&](const char* name) { return ages.Find(base + "/" + name); };

  // A pattern is not expanded and names no file, so nothing is stored and the cache is not even
  // created.
  RememberGuiFileAges(base, "*.gui");
  EXPECT_FALSE(ages.Exists());
  // Named files are taken whatever their extension, and a missing one leaves no entry: of these
  // two names only notes.txt is counted.
  RememberGuiFileAges(base, "notes.txt,missing.gui");
  EXPECT_EQ(ages.Count(), 1u);
  EXPECT_EQ(age("notes.txt"), FileAgeText(base + "/notes.txt"));
  // Without names: the folder's GUI files only, the cache emptied first.
  RememberGuiFileAges(base, "");
  // Main.gui and b.GUI are the two: the extension is matched in any case, and the entry for
  // notes.txt from the call before is gone.
  EXPECT_EQ(ages.Count(), 2u);
  // The cache finds the entry in any case, but FileAgeText gets the name as it was created, since
  // the file system may tell the cases apart.
  EXPECT_EQ(age("main.gui"), FileAgeText(base + "/Main.gui"));
  EXPECT_TRUE(age("b.gui").has_value());
  EXPECT_FALSE(age("notes.txt").has_value());
  EXPECT_FALSE(age("dir.gui").has_value());
}

TEST_F(LookupsTest, DefaultRunNameOfTheLocalTime) {
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so month 2 is March and shows as 3 in the name.
  // The numbers carry no leading zeros: 9:05:12 becomes "9-5-12".
  local.tm_year = 2027 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 7;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 12;
  // A negative value lets mktime work out daylight saving itself, so the local time survives the
  // way to the clock and back in any time zone.
  local.tm_isdst = -1;
  qv::sys::FakeClock clock;
  clock.SetWallTime(std::chrono::system_clock::from_time_t(std::mktime(&local)));
  // Declared after the clock it points the system to, so it is destroyed before that clock.
  qv::sys::ScopedSystemClock use(clock);
  EXPECT_EQ(DefaultRunName(), "Run 3-7 9-5-12");
}

// The local folder of a run's results: where the run's folder lies below
// the test's, the same place below the test's local storage. The test's
// own path members and storage are scripted: the object model's test does
// not offer them in this build. Servers from 721 on take the test's
// original path where the test knows that member.
TEST(RunResultFolderTest, TheRunsPlaceBelowTheTestsStorage) {
  // An empty folder means that no local folder may result, and askedFullPathEx tells whether the
  // original path must have been read. The row with t70 guards the comparison against stopping
  // inside a name: "t7" is a prefix of its text but not its parent folder.
  struct Case {
    const char* name;
    int version;
    bool knowsFullPathEx;
    const char* runPath;
    const char* folder;
    bool askedFullPathEx;
  } cases[] = {
      {"below the test", 720, true, "\\\\srv\\repo\\tests\\t7\\Run_51", "/cache/t7/Run_51", false},
      {"in any case", 720, false, "\\\\SRV\\Repo\\TESTS\\T7\\Run_51\\", "/cache/t7/Run_51", false},
      {"two levels", 720, false, "\\\\srv\\repo\\tests\\t7\\a\\b", "/cache/t7/a/b", false},
      {"the test's own folder", 720, false, "\\\\srv\\repo\\tests\\t7", "/cache/t7", false},
      {"out of the test's storage", 720, false, "\\\\srv\\repo\\tests\\t7\\..\\..\\etc", "", false},
      {"a drive below the test", 720, false, "\\\\srv\\repo\\tests\\t7\\C:\\x", "", false},
      {"beside the test", 720, false, "\\\\srv\\repo\\tests\\t70\\Run_51", "", false},
      {"the original path", 721, true, "\\\\srv\\org\\t7\\Run_51", "/cache/t7/Run_51", true},
      {"not below the original path", 721, true, "\\\\srv\\repo\\tests\\t7\\Run_51", "", true},
      {"no original path member", 721, false, "\\\\srv\\repo\\tests\\t7\\Run_51", "/cache/t7/Run_51", false},
  };
  for (const Case& c : cases) {
    // The connection and version of the row before must not reach this one, as both live in the
    // process state.
    ProcessState::Instance().Reset();
    CComPtr<ScriptedObject> storage(new ScriptedObject());
    storage->members[u"ClientPath"] = [](const std::vector<VARIANT>&, VARIANT* result) {
      CBstr(u"/cache/t7").CopyToVariant(result);
      return S_OK;
    };
    CComPtr<ScriptedObject> test(new ScriptedObject());
    test->members[u"FullPath"] = [](const std::vector<VARIANT>&, VARIANT* result) {
      CBstr(u"\\\\srv\\repo\\tests\\t7").CopyToVariant(result);
      return S_OK;
    };
    std::vector<long> pathKinds;
    // The member is left out altogether when the row says it is unknown, so the lookup has to fall
    // back to FullPath even at version 721.
    if (c.knowsFullPathEx) {
      test->members[u"FullPathEx"] = [&pathKinds](const std::vector<VARIANT>& args, VARIANT* result) {
        pathKinds.push_back(args.empty() ? -1 : args[0].lVal);
        // This path ends in a backslash while FullPath does not, so both forms are compared with
        // the run's path.
        CBstr(u"\\\\srv\\org\\t7\\").CopyToVariant(result);
        return S_OK;
      };
    }
    test->members[u"ExtendedStorage"] = [&storage](const std::vector<VARIANT>&, VARIANT* result) {
      *result = HeldObject(storage.get());
      return S_OK;
    };
    CComPtr<ScriptedObject> tests(new ScriptedObject());
    std::vector<long> items;
    tests->members[u"Item"] = [&](const std::vector<VARIANT>& args, VARIANT* result) {
      items.push_back(args.empty() ? -1 : args[0].lVal);
      *result = HeldObject(test.get());
      return S_OK;
    };
    // The lookup walks from here: TestFactory gives the tests, Item the test, ExtendedStorage its
    // storage and ClientPath the local folder. The handlers capture the row's locals by reference,
    // so they may run only within this pass.
    CComPtr<ScriptedObject> connection(new ScriptedObject());
    connection->members[u"TestFactory"] = [&tests](const std::vector<VARIANT>&, VARIANT* result) {
      *result = HeldObject(tests.get());
      return S_OK;
    };
    CComPtr<ScriptedObject> run(new ScriptedObject());
    std::vector<std::u16string> columns;
    run->members[u"Field"] = [&](const std::vector<VARIANT>& args, VARIANT* result) {
      columns.push_back(args.empty() ? u"" : CBstr(args[0].bstrVal).Str());
      CBstr(qv::text::Utf8ToUtf16(c.runPath)).CopyToVariant(result);
      return S_OK;
    };
    ProcessState::Instance().HoldConnection(connection.get());
    ProcessState::Instance().SetServerVersion(c.version);

    // A text that is already there shows that a refused path clears the result instead of leaving
    // it untouched.
    std::string folder = "old";
    RunResultFolder(Variant::Object(run.get()), 7, folder);
    EXPECT_EQ(folder, c.folder) << c.name;
    // Comparing whole lists also proves the number of calls: the run's field and the test are each
    // read exactly once.
    EXPECT_EQ(columns, std::vector<std::u16string>{u"RN_PATH"}) << c.name;
    EXPECT_EQ(items, std::vector<long>{7}) << c.name;
    EXPECT_EQ(pathKinds, c.askedFullPathEx ? std::vector<long>{1} : std::vector<long>{}) << c.name;
  }
  // Without a connection, or when the test cannot be read: no folder.
  ProcessState::Instance().Reset();
  std::string folder = "old";
  CComPtr<ScriptedObject> run(new ScriptedObject());
  RunResultFolder(Variant::Object(run.get()), 7, folder);
  EXPECT_EQ(folder, "");
}

}  // namespace
}  // namespace qv::flatapi
