// The load and save exports against the real object model at the loopback
// gateway: files travel through the gateway's file repository, whose
// folders the test fills and reads; a transfer in progress is held at the
// gateway's gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "flatapi/caches/api_caches.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/lookups/clean_up.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "flatapi/transfers/storage_slot.h"
#include "platform/files/path_conversion.h"
#include "platform/system/fake_clock.h"
#include "platform/text/utf.h"
#include "shared/text/dbcs.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/flatapi/support/held_forwarder.h"
#include "tests/gateway/sample_project/sample_defects.h"

namespace qv::flatapi {
namespace {

namespace fs = std::filesystem;
using Buffer = qv::testing::CallerBuffer;

constexpr char kBusy[] = "Another loading operation is performing";

std::string LastError() {
  char buffer[1023];
  QvAPI_GetLastErrorString(buffer);
  return buffer;
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The names below a folder, relative, with "/" between parts, sorted.
std::vector<std::string> Tree(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file()) names.push_back(fs::relative(it->path(), folder).generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A local folder as the object model names one: a drive and backslashes.
std::string HostPath(const fs::path& path) { return "C:" + qv::sys::ToServerPath(path.string()); }

class Transfers : public qv::testing::ConnectionSession {
 protected:
  Transfers() { Clean(); }
  ~Transfers() override { Clean(); }

  void SetUp() override {
    // The administrators, who may also run statements.
    project_.SetAccountGroupMask(u"8");
    CComPtr<IQvConnection13> opened = Opened();
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&real_)), S_OK);
    qv::testing::HoldForwarder(real_.get(), 10, 0);
    ApiCaches::Instance().testPaths.Create();
  }
  void TearDown() override {
    StorageSlot::Instance().End();
    Clean();
    if (real_) CallMethod(real_.get(), u"ReleaseConnection");
  }
  static void Clean() {
    StorageSlot::Instance().End();
    DiscardRunBookAndCaches();
    ProcessState::Instance().Reset();
  }

  // The server's folder of a test: its TS_PATH below the test repository.
  fs::path ServerFolderOf(long test) {
    const std::u16string name = u"t" + qv::text::Utf8ToUtf16(std::to_string(test));
    entities_.Update([&](gateway::ProjectStore& store) { store.Update(u"TEST", test, u"TS_PATH", name); });
    return project_.Repository().FolderOf(u"\\\\sample\\repository\\tests\\" + name);
  }
  fs::path GuiServerFolder() { return project_.Repository().FolderOf(u"\\\\sample\\repository\\tests\\GuiFiles"); }

  std::size_t Requests(std::u16string_view function) { return CallsOf(function).size(); }

  // Run `id` of test 1 (in instance 9 of test set 0) with its results in
  // `location`.
  void AddRun(long id, const std::u16string& location) {
    entities_.Update([&](gateway::ProjectStore& store) {
      if (!store.HasRow(u"TESTCYCL", 9)) {
        store.Insert(u"TESTCYCL", 9,
                     {{u"TC_CYCLE_ID", u"0"}, {u"TC_TEST_ID", u"1"}, {u"TC_TEST_INSTANCE", u"1"},
                      {u"TC_STATUS", u"Passed"}, {u"TC_TESTCYCLE_VER_STAMP", u"1"}});
      }
      store.Insert(u"RUN", id,
                   {{u"RN_CYCLE_ID", u"0"}, {u"RN_TESTCYCL_ID", u"9"}, {u"RN_TEST_ID", u"1"}, {u"RN_TEST_INSTANCE", u"1"},
                    {u"RN_RUN_NAME", u"Run " + qv::text::Utf8ToUtf16(std::to_string(id))}, {u"RN_STATUS", u"Passed"},
                    {u"RN_PATH", location}, {u"RN_RUN_VER_STAMP", u"1"}});
    });
  }

  // Loads a test into `local` in the foreground; the answered folder.
  std::string Load(long test, const char* filter, const fs::path& local) {
    char path[1024];
    std::snprintf(path, sizeof path, "%s", HostPath(local).c_str());
    int32_t size = sizeof path;
    EXPECT_EQ(QvAPI_LoadTest(test, filter, 0, 0, &size, path), 0) << LastError();
    return path;
  }

  // The slot's background transfer followed to its end and the slot
  // freed, as the progress export does once the storage reports the end.
  static void FinishBackgroundTransfer() {
    const CComPtr<IDispatch> storage = StorageSlot::Instance().Storage();
    ASSERT_TRUE(storage);
    // The gate is open: the transfer ends on its own, however long the
    // loop has to look.
    for (int poll = 0; poll < 10000000 && !GetProperty(storage.get(), u"ActionFinished").AsBool(); ++poll) {
      std::this_thread::yield();
    }
    ASSERT_TRUE(GetProperty(storage.get(), u"ActionFinished").AsBool());
    StorageSlot::Instance().End();
  }

  gateway::SampleDefects entities_{gateway_};
  CComPtr<IDispatch> real_;
  qv::testing::ScratchFolder scratch_;
};

// What a filter asks the storage for: null everything, empty everything
// but the test's information and attachment folders, names those names
// (the storage's own reading of the rest). The folder comes back without a
// trailing separator, cut to the caller's size.
TEST_F(Transfers, LoadsTheTestsFilesTheFilterAsksFor) {
  const fs::path server = ServerFolderOf(1);
  for (const char* file : {"script.txt", "a.txt", "b.txt", "_TestInfo/info.txt", "_AttachRep/att.txt"}) {
    Write(server / file, std::string("server ") + file);
  }
  const struct {
    const char* name;
    const char* filter;
    const char16_t* asked;  // the storage's listing filter
  } cases[] = {
      {"null", nullptr, u"-r <.\\*.*>"},
      {"empty", "", u"-r <.\\*.* -x _TestInfo,_AttachRep>"},
      {"two names", "a.txt,b.txt", u"<.\\a.txt>,<.\\b.txt>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path local = scratch_.path() / c.name;
    fs::create_directories(local);
    EXPECT_EQ(Load(1, c.filter, local), HostPath(local));
    const std::vector<gateway::Call> listed = CallsOf(u"ListRepositoryFiles");
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(ItemOf(listed.back().TextInput(0), u"FILTER_SERVER"), c.asked);
    EXPECT_FALSE(StorageSlot::Instance().Busy());
  }
  EXPECT_EQ(Tree(scratch_.path() / "null"),
            (std::vector<std::string>{"_AttachRep/att.txt", "_TestInfo/info.txt", "a.txt", "b.txt", "script.txt"}));
  EXPECT_EQ(Tree(scratch_.path() / "two names"), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(Read(scratch_.path() / "null" / "a.txt"), "server a.txt");
  EXPECT_EQ(ApiCaches::Instance().testPaths.Find("1"), std::optional<std::string>(HostPath(scratch_.path() / "two names")));
  EXPECT_EQ(ApiCaches::Instance().tests.Find("Subject\\Account\\Sign in"), std::optional<std::string>("1"));

  // A buffer of 10 bytes that names no folder (the object model's own
  // is taken): 9 bytes of the folder and a NUL, the size says what the
  // whole folder needs.
  char small[64];
  std::memset(small, 'x', sizeof small);
  small[0] = '\0';
  int32_t size = 10;
  ASSERT_EQ(QvAPI_LoadTest(1, "script.txt", 0, 0, &size, small), 0) << LastError();
  const std::string folder = ApiCaches::Instance().testPaths.Find("1").value_or("");
  ASSERT_GT(folder.size(), 9u);
  EXPECT_NE(folder, HostPath(scratch_.path() / "two names"));
  EXPECT_EQ(std::string(small), folder.substr(0, 9));
  EXPECT_EQ(small[10], 'x');
  EXPECT_EQ(size, static_cast<int32_t>(folder.size() + 1));
}

// The arguments and modes that answer before any transfer.
TEST_F(Transfers, AnswersBeforeAnyTransfer) {
  ProcessState::Instance().SetLastErrorText("kept");
  int32_t size = 100;
  char path[100] = "";
  // A null buffer or size: 2, nothing else touched.
  EXPECT_EQ(QvAPI_LoadTest(1, nullptr, 0, 0, &size, nullptr), 2);
  EXPECT_EQ(QvAPI_LoadTest(1, nullptr, 0, 0, nullptr, path), 2);
  EXPECT_EQ(QvAPI_LoadResult(1, 1, nullptr, 0, 0, &size, nullptr), 2);
  EXPECT_EQ(QvAPI_LoadGUI(nullptr, 0, 0, &size, nullptr), 2);
  EXPECT_EQ(QvAPI_LoadTestAttachment("Subject\\Account\\Sign in", nullptr, 0, &size, nullptr), 2);
  EXPECT_EQ(ProcessState::Instance().LastErrorText(), "kept");

  // A test the project does not hold.
  const std::size_t listed = Requests(u"ListRepositoryFiles");
  EXPECT_EQ(QvAPI_LoadTest(99, nullptr, 0, 0, &size, path), 2);
  EXPECT_EQ(LastError(), "Test does not exist");
  EXPECT_FALSE(StorageSlot::Instance().Busy());
  // A run the project does not hold.
  EXPECT_EQ(QvAPI_LoadResult(1, 77, nullptr, 0, 0, &size, path), 2);
  EXPECT_EQ(LastError(), "Wrong Test or Run key: 1 77");
  EXPECT_EQ(QvAPI_SaveResult(1, 77, nullptr, 0, "C:\\tmp", 0), 2);
  EXPECT_EQ(LastError(), "Wrong Test or Run key: 1 77");
  EXPECT_FALSE(StorageSlot::Instance().Busy());

  // In LAN-only mode and with the legacy back end the saves send nothing.
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "LAN-only");
    if (legacy) {
      ASSERT_EQ(SetLANOnlyMode(0), 0);
      ProcessState::Instance().SetLegacyMode(true);
    } else {
      ASSERT_EQ(SetLANOnlyMode(1), 0);
    }
    EXPECT_EQ(QvAPI_SaveTest(1, nullptr, 0, "C:\\tmp", 0), 0);
    EXPECT_EQ(QvAPI_SaveResult(1, 1, nullptr, 0, "C:\\tmp", 0), 0);
    EXPECT_EQ(QvAPI_SaveGUI(nullptr, 0, "C:\\tmp", 0), 0);
  }
  ProcessState::Instance().SetLegacyMode(false);
  ASSERT_EQ(SetLANOnlyMode(0), 0);
  EXPECT_EQ(Requests(u"ListRepositoryFiles"), listed);
  EXPECT_EQ(Requests(u"UploadRepositoryFiles"), 0u);

  // Without a connection: 1.
  ProcessState::Instance().HoldConnection(nullptr);
  EXPECT_EQ(QvAPI_LoadTest(1, nullptr, 0, 0, &size, path), 1);
  EXPECT_EQ(QvAPI_SaveTest(1, nullptr, 0, "C:\\tmp", 0), 1);
  EXPECT_EQ(QvAPI_LoadGUI(nullptr, 0, 0, &size, path), 1);
  EXPECT_EQ(QvAPI_DeleteTestFile(1, "a.txt", 0), 1);
}

// A save leaves out the run result folders ("<number>_<number>") kept in
// the test's local folder; others go with the test's files.
TEST_F(Transfers, SavesATestWithoutItsRunResultFolders) {
  const fs::path server = ServerFolderOf(2);
  const fs::path local = scratch_.path() / "Sign out";
  Write(local / "script.txt", "changed");
  for (const char* folder : {"3_17", "x_1", "12_"}) Write(local / folder / "out.txt", folder);
  ASSERT_EQ(QvAPI_SaveTest(2, "", 0, HostPath(local).c_str(), 0), 0) << LastError();
  const std::vector<gateway::Call> listed = CallsOf(u"ListRepositoryFiles");
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(ItemOf(listed.back().TextInput(0), u"FILTER_CLIENT"), u"-r <.\\*.* -x 3_17>");
  EXPECT_EQ(Tree(server), (std::vector<std::string>{"12_/out.txt", "script.txt", "x_1/out.txt"}));
  EXPECT_EQ(Read(server / "script.txt"), "changed");
  EXPECT_FALSE(StorageSlot::Instance().Busy());
}

// While a background load is held at the gateway's gate, every other load
// or save is refused; once the transfer has ended and the slot is freed,
// the next one runs.
TEST_F(Transfers, ASecondTransferWaitsForTheFirstToEnd) {
  const fs::path server = ServerFolderOf(1);
  Write(server / "script.txt", "held");
  const fs::path local = scratch_.path() / "held";
  fs::create_directories(local);
  project_.Repository().HoldDownloadsAt("load");
  char path[1024];
  std::snprintf(path, sizeof path, "%s", HostPath(local).c_str());
  int32_t size = sizeof path;
  ASSERT_EQ(QvAPI_LoadTest(1, nullptr, 0, 2, &size, path), 0) << LastError();
  EXPECT_EQ(std::string(path), HostPath(local));
  EXPECT_TRUE(StorageSlot::Instance().Busy());

  const struct {
    const char* name;
    std::function<int32_t()> call;
  } refused[] = {
      {"LoadTest", [&] { return QvAPI_LoadTest(2, nullptr, 0, 0, &size, path); }},
      {"SaveTest", [&] { return QvAPI_SaveTest(1, nullptr, 0, path, 0); }},
      {"LoadResult", [&] { return QvAPI_LoadResult(1, 1, nullptr, 0, 0, &size, path); }},
      {"SaveResult", [&] { return QvAPI_SaveResult(1, 1, nullptr, 0, path, 0); }},
      {"LoadGUI", [&] { return QvAPI_LoadGUI(nullptr, 0, 0, &size, path); }},
      {"SaveGUI", [&] { return QvAPI_SaveGUI("a.gui", 0, path, 0); }},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(c.call(), 2) << c.name;
    EXPECT_EQ(LastError(), kBusy) << c.name;
  }
  // From another thread too.
  int32_t other = -1;
  std::thread([&] {
    char elsewhere[64] = "";
    int32_t room = sizeof elsewhere;
    other = QvAPI_LoadTest(2, nullptr, 0, 0, &room, elsewhere);
  }).join();
  EXPECT_EQ(other, 2);

  gateway_.OpenGate("load");
  FinishBackgroundTransfer();
  EXPECT_EQ(Read(local / "script.txt"), "held");
  EXPECT_FALSE(StorageSlot::Instance().Busy());
  EXPECT_EQ(Load(1, "script.txt", local), HostPath(local));
}

// A test the host holds locked, whose lock the refresh before the load
// finds gone on the server, is locked again before the transfer.
TEST_F(Transfers, ALoadKeepsTheHostsLockOfTheTest) {
  Write(ServerFolderOf(1) / "script.txt", "locked");
  const Variant tests = GetObjectProperty(real_.get(), u"TestFactory");
  const Variant test = GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(1)});
  CallMethod(test.AsObject(), u"LockObject");
  const std::u16string user = gateway::SampleProject::Account().user;
  const auto locked = [&] {
    bool held = false;
    entities_.Update([&](gateway::ProjectStore& store) {
      const std::optional<gateway::RowLock> lock = store.LockOf(u"TEST", 1);
      held = lock && lock->user == user;
    });
    return held;
  };
  ASSERT_TRUE(locked());
  entities_.Update([&](gateway::ProjectStore& store) { store.Unlock(u"TEST", 1, user); });
  ASSERT_FALSE(locked());
  const fs::path local = scratch_.path() / "locked";
  fs::create_directories(local);
  EXPECT_EQ(Load(1, nullptr, local), HostPath(local));
  EXPECT_TRUE(locked());
  EXPECT_EQ(Read(local / "script.txt"), "locked");
}

// Mode 0 deletes the server's copy, 1 the local one, 2 both, any other
// nothing; a blank name nothing.
TEST_F(Transfers, DeletesATestsFileWhereTheModeSays) {
  const fs::path server = ServerFolderOf(1);
  // The storage the delete takes names the object model's own local folder.
  char path[1024] = "";
  int32_t size = sizeof path;
  Write(server / "a.txt", "server");
  ASSERT_EQ(QvAPI_LoadTest(1, "a.txt", 0, 0, &size, path), 0) << LastError();
  const fs::path local = qv::sys::ToNativePath(std::string(path));
  ASSERT_TRUE(fs::exists(local / "a.txt")) << path;
  const struct {
    int32_t mode;
    const char* name;
    bool serverKept;
    bool localKept;
  } cases[] = {
      {0, "a.txt", false, true}, {1, "a.txt", true, false}, {2, "a.txt", false, false},
      {7, "a.txt", true, true},  {2, "  ", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " '" + c.name + "'");
    Write(server / "a.txt", "server");
    Write(local / "a.txt", "local");
    EXPECT_EQ(QvAPI_DeleteTestFile(1, c.name, c.mode), 0) << LastError();
    EXPECT_EQ(fs::exists(server / "a.txt"), c.serverKept);
    EXPECT_EQ(fs::exists(local / "a.txt"), c.localKept);
  }

  // LAN-only mode 1: the share is the tool's own, nothing is asked.
  Write(server / "a.txt", "server");
  ASSERT_EQ(SetLANOnlyMode(1), 0);
  const std::size_t asked = Requests(u"DeleteRepositoryFiles");
  EXPECT_EQ(QvAPI_DeleteTestFile(1, "a.txt", 1), 0);
  EXPECT_EQ(Requests(u"DeleteRepositoryFiles"), asked);
  ASSERT_EQ(SetLANOnlyMode(0), 0);

  // With the legacy back end the file is deleted from this disk: a name
  // that would leave the test's folder deletes nothing and answers 2.
  ProcessState::Instance().SetLegacyMode(true);
  for (const char* name : {"..\\x", "../x", "..", "...", "sub\\a.txt", "a:b", "tab\there"}) {
    EXPECT_EQ(QvAPI_DeleteTestFile(1, name, 0), 2) << name;
    EXPECT_NE(ProcessState::Instance().LastErrorText().find(name), std::string::npos) << name;
  }
  ProcessState::Instance().SetLegacyMode(false);
}

// The GUI files: loaded with their ages kept; a save with nothing changed
// asks nothing, a changed file is the only one sent and its new age kept;
// a list with "*" is sent as asked and leaves the ages alone.
TEST_F(Transfers, SavesOnlyTheGuiFilesThatChanged) {
  const fs::path server = GuiServerFolder();
  Write(server / "a.gui", "server a");
  Write(server / "b.gui", "server b");
  const fs::path root = scratch_.path() / "gui";
  fs::create_directories(root);
  char path[1024];
  std::snprintf(path, sizeof path, "%s", HostPath(root).c_str());
  int32_t size = sizeof path;
  ASSERT_EQ(QvAPI_LoadGUI(nullptr, 0, 0, &size, path), 0) << LastError();
  const std::string folder = path;
  EXPECT_EQ(folder, HostPath(root) + "\\GuiFiles");
  EXPECT_EQ(Read(root / "GuiFiles" / "a.gui"), "server a");
  NameValueCache& ages = ApiCaches::Instance().guiFileAges;
  const std::string a_key = qv::shared::LowerCaseDBCS(folder + "\\a.gui");
  const std::string b_key = qv::shared::LowerCaseDBCS(folder + "\\b.gui");
  ASSERT_TRUE(ages.Find(a_key).has_value());
  ASSERT_TRUE(ages.Find(b_key).has_value());

  const auto transfers = [&] { return Requests(u"ListRepositoryFiles") + Requests(u"UploadRepositoryFiles"); };
  const std::size_t before = transfers();
  EXPECT_EQ(QvAPI_SaveGUI(nullptr, 0, folder.c_str(), 0), 0) << LastError();
  EXPECT_EQ(QvAPI_SaveGUI("a.gui,b.gui", 0, folder.c_str(), 0), 0) << LastError();
  EXPECT_EQ(transfers(), before);

  // The server's b changes meanwhile; only the local a changed here (its
  // time moved on, so the change shows whatever the clock's resolution).
  Write(server / "b.gui", "server b2");
  const fs::path a = root / "GuiFiles" / "a.gui";
  Write(a, "local a");
  fs::last_write_time(a, fs::last_write_time(a) + std::chrono::seconds(10));
  const std::string a_age = *ages.Find(a_key);
  EXPECT_EQ(QvAPI_SaveGUI(nullptr, 0, folder.c_str(), 0), 0) << LastError();
  EXPECT_EQ(Read(server / "a.gui"), "local a");
  EXPECT_EQ(Read(server / "b.gui"), "server b2");
  EXPECT_NE(*ages.Find(a_key), a_age);
  EXPECT_FALSE(StorageSlot::Instance().Busy());

  // "*": sent as asked, the ages as they were.
  const fs::path b = root / "GuiFiles" / "b.gui";
  fs::last_write_time(b, fs::last_write_time(b) + std::chrono::seconds(20));
  const std::string b_age = *ages.Find(b_key);
  EXPECT_EQ(QvAPI_SaveGUI("*.gui", 0, folder.c_str(), 0), 0) << LastError();
  EXPECT_EQ(Read(server / "b.gui"), "server b");
  EXPECT_EQ(*ages.Find(b_key), b_age);
}

// Up to version 920 the test's existence is asked by a statement of its
// own: the host's list walk stays where it was.
TEST_F(Transfers, TheExistenceCheckLeavesTheHostsListAlone) {
  entities_.Requests().ServeQueries(gateway_);
  qv::testing::HoldForwarder(real_.get(), 9, 2);
  ASSERT_EQ(ProcessState::Instance().ServerVersion(), 920);
  int32_t count = -1;
  ASSERT_EQ(QvAPI_CreateTestList("SELECT TS_TEST_ID FROM TEST ORDER BY TS_TEST_ID", &count), 0) << LastError();
  ASSERT_EQ(count, 3);
  int32_t key = -1;
  ASSERT_EQ(QvAPI_TestListMove(1, &key), 0) << LastError();
  ASSERT_EQ(key, 2);
  const CComPtr<IDispatch> walked = ProcessState::Instance().CurrentList();

  int32_t size = 100;
  char path[100] = "";
  EXPECT_EQ(QvAPI_LoadTest(99, nullptr, 0, 0, &size, path), 2);
  EXPECT_EQ(LastError(), "Test does not exist");
  Write(ServerFolderOf(3) / "flow.txt", "flow");
  const fs::path local = scratch_.path() / "Search";
  fs::create_directories(local);
  EXPECT_EQ(Load(3, nullptr, local), HostPath(local));
  EXPECT_EQ(ProcessState::Instance().CurrentList().get(), walked.get());
  ASSERT_EQ(QvAPI_TestListMove(1, &key), 0) << LastError();
  EXPECT_EQ(key, 3);
}

// A test's attachment found by the test's subject path and the file's
// name (any case; the first one without a name) and downloaded, into the
// folder the buffer names when it names one.
TEST_F(Transfers, LoadsATestsAttachmentByItsName) {
  entities_.Update([](gateway::ProjectStore& store) {
    for (const auto& [id, reference] : {std::pair<long long, const char16_t*>{401, u"TEST_401_notes.txt"},
                                        {402, u"TEST_402_plan.txt"}}) {
      store.Insert(u"CROS_REF", id, {{u"CR_REF_TYPE", u"File"}, {u"CR_REF_SUBTYPE", u"0"}, {u"CR_REFERENCE", reference},
                                     {u"CR_ENTITY", u"TEST"}, {u"CR_KEY_1", u"1"}});
    }
  });
  const fs::path attach = project_.Repository().FolderOf(u"\\\\sample\\repository\\attach");
  Write(attach / "TEST_401_notes.txt", "notes");
  Write(attach / "TEST_402_plan.txt", "plan");

  const fs::path local = scratch_.path() / "attachments";
  fs::create_directories(local);
  const struct {
    const char* name;
    bool given_folder;
    const char* content;  // null: no file answered
  } cases[] = {
      {"PLAN.TXT", true, "plan"},
      {nullptr, false, "notes"},
      {"missing.txt", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    char path[1024];
    std::snprintf(path, sizeof path, "%s", c.given_folder ? HostPath(local).c_str() : "");
    int32_t size = sizeof path;
    ASSERT_EQ(QvAPI_LoadTestAttachment("[qv]\\Subject\\Account\\Sign in", c.name, 0, &size, path), 0) << LastError();
    const std::string answered = path;
    EXPECT_EQ(size, static_cast<int32_t>(answered.size() + 1));
    if (!c.content) {
      EXPECT_EQ(answered, "");
      continue;
    }
    EXPECT_EQ(Read(qv::sys::ToNativePath(answered)), c.content) << answered;
    if (c.given_folder) {
      EXPECT_EQ(answered.rfind(HostPath(local), 0), 0u) << answered;
    }
  }

  const struct {
    const char* path;
    const char* error;
  } failures[] = {
      {"Subject\\Account\\No such test", "Test <Subject\\Account\\No such test> not found"},
      {"Subject\\Account\\Sign out", "No attachments found for this test"},
  };
  for (const auto& c : failures) {
    char path[64] = "";
    int32_t size = sizeof path;
    EXPECT_EQ(QvAPI_LoadTestAttachment(c.path, nullptr, 0, &size, path), 2) << c.path;
    EXPECT_EQ(LastError(), c.error);
  }
  ProcessState::Instance().SetLegacyMode(true);
  char path[64] = "";
  int32_t size = sizeof path;
  EXPECT_EQ(QvAPI_LoadTestAttachment("Subject\\Account\\Sign in", nullptr, 0, &size, path), 2);
  EXPECT_EQ(ProcessState::Instance().LastErrorText(), "QvAPI_LoadTestAttachment is not supported in Qv6.*");
  ProcessState::Instance().SetLegacyMode(false);
}

// In LAN-only mode a run's results are where the server keeps them: the
// run's folder is answered with a trailing separator, nothing copied.
TEST_F(Transfers, AnswersARunsServerFolderInLanOnlyMode) {
  AddRun(7, u"t1\\0_7<[EXP]>");
  ASSERT_EQ(SetLANOnlyMode(1), 0);
  const std::size_t listed = Requests(u"ListRepositoryFiles");
  char path[1024] = "";
  int32_t size = sizeof path;
  ASSERT_EQ(QvAPI_LoadResult(1, 7, nullptr, 0, 0, &size, path), 0) << LastError();
  EXPECT_EQ(std::string(path), "t1\\0_7\\");
  EXPECT_EQ(size, 8);
  EXPECT_EQ(QvAPI_LoadResult(1, 8, nullptr, 0, 0, &size, path), 2);
  EXPECT_EQ(LastError(), "Wrong Run key: 8");
  EXPECT_EQ(Requests(u"ListRepositoryFiles"), listed);
  ASSERT_EQ(SetLANOnlyMode(0), 0);
}

// A run's results travel through the run's own storage: its folder on
// the server is the run's location (the marker taken off), loaded into the
// caller's folder and saved back from it.
TEST_F(Transfers, LoadsAndSavesARunsResultsThroughItsStorage) {
  const fs::path tests = ServerFolderOf(1);
  AddRun(7, u"\\\\sample\\repository\\tests\\t1\\0_7<[EXP]>");
  const fs::path server = tests / "0_7";
  Write(server / "Report.xml", "server report");
  Write(server / "shots/1.png", "png");
  const fs::path local = scratch_.path() / "results";
  char path[1024];
  std::snprintf(path, sizeof path, "%s", HostPath(local).c_str());
  int32_t size = sizeof path;
  ASSERT_EQ(QvAPI_LoadResult(1, 7, nullptr, 0, 0, &size, path), 0) << LastError();
  EXPECT_EQ(std::string(path), HostPath(local) + "\\");
  EXPECT_EQ(ItemOf(CallsOf(u"ListRepositoryFiles").back().TextInput(0), u"ROOT"),
            u"\\\\sample\\repository\\tests\\t1\\0_7");
  EXPECT_EQ(Tree(local), (std::vector<std::string>{"Report.xml", "shots/1.png"}));
  EXPECT_EQ(Read(local / "Report.xml"), "server report");
  EXPECT_FALSE(StorageSlot::Instance().Busy());

  // Changed in size, so that the change shows whatever the clock says.
  Write(local / "Report.xml", "the client's report");
  Write(local / "new.txt", "new");
  ASSERT_EQ(QvAPI_SaveResult(1, 7, "", 0, HostPath(local).c_str(), 0), 0) << LastError();
  EXPECT_EQ(Tree(server), (std::vector<std::string>{"Report.xml", "new.txt", "shots/1.png"}));
  EXPECT_EQ(Read(server / "Report.xml"), "the client's report");
  EXPECT_EQ(ItemOf(CallsOf(u"UploadRepositoryFiles").back().TextInput(0), u"ROOT"),
            u"\\\\sample\\repository\\tests\\t1\\0_7");
  EXPECT_FALSE(StorageSlot::Instance().Busy());
}

// Where a run keeps its results: mode 2 names the client's copy (the
// run's folder below the test's folder, re-rooted at the test's local
// storage, its parent made), any other mode the server's location; the
// marker is taken off either way. A run outside its test's folder has no
// client copy.
TEST_F(Transfers, NamesARunsResultFolderOnTheClientAndOnTheServer) {
  ServerFolderOf(1);
  // The test's original place, which a server answers beside its path.
  entities_.Update([](gateway::ProjectStore& store) { store.Update(u"TEST", 1, u"TEST_ORG_FULL_PATH", u"t1"); });
  AddRun(7, u"\\\\sample\\repository\\tests\\t1\\0_7<[EXP]>");
  AddRun(8, u"\\\\elsewhere\\0_8");
  const Variant tests = GetObjectProperty(real_.get(), u"TestFactory");
  const Variant test = GetObjectProperty(tests.AsObject(), u"Item", {Variant::Int(1)});
  const Variant storage = GetObjectProperty(test.AsObject(), u"ExtendedStorage");
  std::string client = GetProperty(storage.AsObject(), u"ClientPath").AsText();
  while (!client.empty() && client.back() == '\\') client.pop_back();
  ASSERT_FALSE(client.empty());
  std::error_code ignored;
  fs::remove_all(qv::sys::ToNativePath(client), ignored);

  const struct {
    int32_t mode;
    int32_t run;
    int32_t result;
    std::string location;
  } cases[] = {
      {2, 7, 0, client + "\\0_7\\"},
      {1, 7, 0, "\\\\sample\\repository\\tests\\t1\\0_7\\"},
      {0, 7, 0, "\\\\sample\\repository\\tests\\t1\\0_7\\"},
      {2, 8, 2, ""},
      {1, 8, 0, "\\\\elsewhere\\0_8\\"},
  };
  for (const auto& c : cases) {
    char location[1023] = "stale";
    EXPECT_EQ(QvAPI_GetResultLocation(c.mode, c.run, location), c.result) << c.mode << "/" << c.run;
    if (c.result == 0) {
      EXPECT_EQ(std::string(location), c.location) << c.mode << "/" << c.run;
    } else {
      EXPECT_EQ(LastError(), "") << c.mode << "/" << c.run;
    }
  }
  // The client copy's parent is made for the tool to write into; the copy
  // itself is the load's to fill.
  EXPECT_TRUE(fs::is_directory(qv::sys::ToNativePath(client)));
  EXPECT_FALSE(fs::exists(qv::sys::ToNativePath(client + "\\0_7")));
}

// A run whose location leads out of the repository's folder gets no
// storage: the load and the save answer an error and ask nothing.
TEST_F(Transfers, ARunLocationLeadingOutOfItsFolderMovesNoFiles) {
  ServerFolderOf(1);
  AddRun(7, u"\\\\sample\\repository\\tests\\..\\..\\0_7");
  const std::size_t listed = Requests(u"ListRepositoryFiles");
  const std::size_t uploaded = Requests(u"UploadRepositoryFiles");
  const fs::path local = scratch_.path() / "results";
  Write(local / "Report.xml", "client report");
  char path[1024];
  std::snprintf(path, sizeof path, "%s", HostPath(local).c_str());
  int32_t size = sizeof path;
  EXPECT_NE(QvAPI_LoadResult(1, 7, nullptr, 0, 0, &size, path), 0);
  EXPECT_NE(QvAPI_SaveResult(1, 7, "", 0, HostPath(local).c_str(), 0), 0);
  EXPECT_EQ(Requests(u"ListRepositoryFiles"), listed);
  EXPECT_EQ(Requests(u"UploadRepositoryFiles"), uploaded);
  EXPECT_FALSE(StorageSlot::Instance().Busy());
}

}  // namespace
}  // namespace qv::flatapi

namespace qv::flatapi {
namespace {

constexpr char kNothingRunning[] = "No loading action is performing";

struct Progress {
  int32_t result = -1;
  int32_t total = -1;
  int32_t current = -1;
  int32_t finished = -1;
};

Progress SampleProgress() {
  Progress p;
  p.result = QvAPI_GetLoadProgress(&p.total, &p.current, &p.finished);
  return p;
}

class HeldTransfers : public Transfers {
 protected:
  // A test clock standing at the process clock's time: what the object
  // model's threads read from it meanwhile is no jump in time (a session
  // would take one for a time-out).
  // The transfer workers may begin waits on it: it outlives them.
  static qv::sys::FakeClock& ClockFromNow() {
    return qv::sys::LastingFakeClock(qv::sys::SystemClock().Now(), qv::sys::SystemClock().WallNow());
  }
  // Test 1 (its script holding `content`) loaded in the background into a
  // new local folder named `content`, held at the gateway's gate.
  fs::path StartHeldLoad(const std::string& gate, const std::string& content) {
    Write(ServerFolderOf(1) / "script.txt", content);
    const fs::path local = scratch_.path() / content;
    fs::create_directories(local);
    project_.Repository().HoldDownloadsAt(gate);
    char path[1024];
    std::snprintf(path, sizeof path, "%s", HostPath(local).c_str());
    int32_t size = sizeof path;
    EXPECT_EQ(QvAPI_LoadTest(1, nullptr, 0, 2, &size, path), 0) << LastError();
    EXPECT_TRUE(StorageSlot::Instance().Busy());
    return local;
  }
};

// A background load followed to its end: running while the gateway holds
// it, then finished with 100 and 100 once the storage reports the end, the
// pause after the end taken on the process clock, and the slot free.
TEST_F(HeldTransfers, FollowsABackgroundTransferToItsEnd) {
  EXPECT_EQ(SampleProgress().result, 2);
  EXPECT_EQ(LastError(), kNothingRunning);
  EXPECT_EQ(QvAPI_StopLoad(), 2);
  EXPECT_EQ(LastError(), kNothingRunning);

  const fs::path local = StartHeldLoad("follow", "followed");
  const CComPtr<IDispatch> storage = StorageSlot::Instance().Storage();
  ASSERT_TRUE(storage);

  const Progress running = SampleProgress();
  EXPECT_EQ(running.result, 0) << LastError();
  EXPECT_EQ(running.finished, 0);
  EXPECT_TRUE(StorageSlot::Instance().Busy());

  gateway_.OpenGate("follow");
  for (int poll = 0; poll < 10000000 && !GetProperty(storage.get(), u"ActionFinished").AsBool(); ++poll) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(GetProperty(storage.get(), u"ActionFinished").AsBool());
  qv::sys::FakeClock& clock = ClockFromNow();
  Progress ended;
  {
    qv::sys::ScopedSystemClock use(clock);
    ended = SampleProgress();
  }
  EXPECT_EQ(ended.result, 0) << LastError();
  EXPECT_EQ(ended.total, 100);
  EXPECT_EQ(ended.current, 100);
  EXPECT_EQ(ended.finished, 1);
  EXPECT_GE(clock.TotalSlept(), std::chrono::milliseconds(300));
  EXPECT_FALSE(StorageSlot::Instance().Busy());
  EXPECT_EQ(Read(local / "script.txt"), "followed");
  EXPECT_EQ(SampleProgress().result, 2);
  EXPECT_EQ(Load(1, "script.txt", local), HostPath(local));
}

// A held background transfer stopped: 0 after the pause on the process
// clock, the slot free for the next transfer.
TEST_F(HeldTransfers, StopsABackgroundTransfer) {
  StartHeldLoad("stop", "stopped");
  const CComPtr<IDispatch> storage = StorageSlot::Instance().Storage();
  ASSERT_TRUE(storage);
  qv::sys::FakeClock& clock = ClockFromNow();
  int32_t stopped = -1;
  {
    qv::sys::ScopedSystemClock use(clock);
    stopped = QvAPI_StopLoad();
  }
  EXPECT_EQ(stopped, 0) << LastError();
  EXPECT_GE(clock.TotalSlept(), std::chrono::milliseconds(1000));
  EXPECT_FALSE(StorageSlot::Instance().Busy());
  EXPECT_EQ(SampleProgress().result, 2);
  EXPECT_EQ(LastError(), kNothingRunning);
  // The cancelled transfer ends in the object model once the gate opens;
  // the next load starts after that, whatever the timing.
  gateway_.OpenGate("stop");
  for (int poll = 0; poll < 10000000 && !GetProperty(storage.get(), u"ActionFinished").AsBool(); ++poll) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(GetProperty(storage.get(), u"ActionFinished").AsBool());
  fs::create_directories(scratch_.path() / "next");
  EXPECT_EQ(Load(1, "script.txt", scratch_.path() / "next"), HostPath(scratch_.path() / "next"));
}

// A background save held at the gateway's gate is stopped as a load is:
// 0 after the pause on the process clock, the slot free.
TEST_F(HeldTransfers, StopsABackgroundSave) {
  ServerFolderOf(1);
  const fs::path local = scratch_.path() / "saved";
  Write(local / "script.txt", "saved in the background");
  project_.Repository().HoldUploadsAt("save");
  const std::size_t uploads = Requests(u"UploadRepositoryFiles");
  ASSERT_EQ(QvAPI_SaveTest(1, "", 0, HostPath(local).c_str(), 2), 0) << LastError();
  ASSERT_TRUE(StorageSlot::Instance().Busy());
  const CComPtr<IDispatch> storage = StorageSlot::Instance().Storage();
  ASSERT_TRUE(storage);
  // The upload reaches the gateway, whose answer the gate then holds: the
  // stop meets a save under way however the threads run.
  for (int poll = 0; poll < 10000000 && Requests(u"UploadRepositoryFiles") == uploads; ++poll) {
    std::this_thread::yield();
  }
  ASSERT_GT(Requests(u"UploadRepositoryFiles"), uploads);
  const Progress running = SampleProgress();
  EXPECT_EQ(running.result, 0) << LastError();
  EXPECT_EQ(running.finished, 0);
  qv::sys::FakeClock& clock = ClockFromNow();
  int32_t stopped = -1;
  {
    qv::sys::ScopedSystemClock use(clock);
    stopped = QvAPI_StopLoad();
  }
  EXPECT_EQ(stopped, 0) << LastError();
  EXPECT_GE(clock.TotalSlept(), std::chrono::milliseconds(1000));
  EXPECT_FALSE(StorageSlot::Instance().Busy());
  EXPECT_EQ(SampleProgress().result, 2);
  EXPECT_EQ(LastError(), kNothingRunning);
  gateway_.OpenGate("save");
  for (int poll = 0; poll < 10000000 && !GetProperty(storage.get(), u"ActionFinished").AsBool(); ++poll) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(GetProperty(storage.get(), u"ActionFinished").AsBool());
}

// In LAN-only mode the tool writes the folders itself: nothing to follow.
TEST_F(Transfers, ProgressInLanOnlyModeIsAlwaysFinished) {
  ASSERT_EQ(SetLANOnlyMode(1), 0);
  const Progress p = SampleProgress();
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.total, 100);
  EXPECT_EQ(p.current, 100);
  EXPECT_EQ(p.finished, 1);
  EXPECT_EQ(QvAPI_StopLoad(), 0);
  SetLANOnlyMode(-1);
}

}  // namespace
}  // namespace qv::flatapi
