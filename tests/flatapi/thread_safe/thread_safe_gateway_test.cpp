// The thread-safe exports against the real object model at the loopback
// gateway: the connection thread makes its connection through the
// registry (ZephClient under the connection's class id; the two older
// classes are not registered) and logs it in with the session texts the
// test puts into the process state.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "flatapi/caches/api_caches.h"
#include "flatapi/connect_thread/connect_thread.h"
#include "flatapi/connect_thread/ex_connection.h"
#include "flatapi/connect_thread/global_table.h"
#include "flatapi/connect_thread/session_connection.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/qvclient.h"
#include "flatapi/state/process_state.h"
#include "platform/com/activation.h"
#include "platform/errors/com_error.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "shared/text/dbcs.h"
#include "shared/text/translate.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/client/support/scratch_folder.h"
#include "tests/gateway/sample_project/sample_defects.h"
#include "tests/flatapi/thread_safe/test_storage_connection.h"
#include "tests/test_paths.h"

namespace qv::flatapi {
namespace {

using gateway::SampleProject;
using qv::testing::Bstr;

constexpr char kTestsFolder[] = "\\\\sample\\repository\\tests";

// A 255-byte message buffer, filled so that an untouched one shows.
struct MessageBuffer {
  char text[255];
  MessageBuffer() {
    std::memset(text, 'x', sizeof text);
    text[254] = '\0';
  }
  operator char*() { return text; }
  std::string str() const { return text; }
  bool Untouched() const { return str() == std::string(254, 'x'); }
};

class ThreadSafeExports : public qv::testing::ConnectionSession {
 protected:
  ThreadSafeExports() { Clean(); }
  ~ThreadSafeExports() override { Clean(); }

  void SetUp() override {
    // The library's start makes it.
    ApiCaches::Instance().testPaths.Create();
    UseSession(qv::text::Utf16ToUtf8(SampleProject::Account().password));
    ProcessState::Instance().SetServerVersion(1000);
  }
  void TearDown() override {
    // The unload's own order: the thread ended and joined, the second
    // connection let go.
    ConnectionThread::Instance().Stop();
    EXPECT_FALSE(ConnectionThread::Instance().ThreadAlive());
    ExConnection::Instance().Release();
    if (class_cookie_) CoRevokeClassObject(class_cookie_);
    for (CComPtr<IDispatch>& connection : opened_) CallMethod(connection.get(), u"ReleaseConnection");
  }
  static void Clean() {
    ApiCaches::Instance().DropAll();
    ProcessState::Instance().Reset();
  }

  void UseSession(const std::string& password) {
    ProcessState& state = ProcessState::Instance();
    state.SetSessionServer(qv::text::Utf16ToUtf8(ServerUrl()));
    state.SetSessionDomain(qv::text::Utf16ToUtf8(SampleProject::kDomain));
    state.SetSessionProject(qv::text::Utf16ToUtf8(SampleProject::kProject));
    state.SetSessionUser(qv::text::Utf16ToUtf8(SampleProject::Account().user));
    ASSERT_TRUE(state.SetSessionPassword(password));
  }

  // The connection's class answered by the test-storage stand-in.
  void ServeTestStorage() {
    ASSERT_EQ(CoRegisterClassObject(CLSID_QvConnection, &storage_class_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &class_cookie_),
              S_OK);
  }
  std::filesystem::path TestFolder(long id) {
    return project_.Repository().FolderOf(qv::text::Utf8ToUtf16(std::string(kTestsFolder) + "\\" + std::to_string(id)));
  }

  std::size_t Requests() { return gateway_.Log().Requests().size(); }

  // A local folder as the object model names one: a drive and backslashes.
  static std::string HostPath(const std::filesystem::path& path) { return "C:" + qv::sys::ToServerPath(path.string()); }

  // The sample project's entities: its tests and their subject tree.
  gateway::SampleDefects entities_{gateway_};
  qv::testing::TestStorageClass storage_class_{QV_ZEPH_CLIENT_PATH, qv::text::Utf8ToUtf16(kTestsFolder)};
  DWORD class_cookie_ = 0;
  std::vector<CComPtr<IDispatch>> opened_;
};

// A path with the tag in front, with a trailing backslash and bare asks
// the server once; what is not there answers 2 with an empty message.
TEST_F(ThreadSafeExports, FindsATestByItsPathOnceForEveryForm) {
  MessageBuffer message;
  int32_t id = -1;
  ASSERT_EQ(QvAPI_FindTestBySubjectPathEx("[qv]\\Subject\\Account\\Sign out", &id, message), 0) << message.str();
  EXPECT_EQ(id, 2);
  EXPECT_EQ(message.str(), "");
  const std::size_t asked = Requests();
  for (const char* path : {"Subject\\Account\\Sign out\\", "Subject\\Account\\Sign out", "[QV]Subject\\Account\\Sign out"}) {
    MessageBuffer again;
    id = -1;
    EXPECT_EQ(QvAPI_FindTestBySubjectPathEx(path, &id, again), 0) << path << ": " << again.str();
    EXPECT_EQ(id, 2) << path;
    EXPECT_EQ(again.str(), "") << path;
  }
  EXPECT_EQ(Requests(), asked);
  EXPECT_EQ(ApiCaches::Instance().tests.Find("Subject\\Account\\Sign out"), std::optional<std::string>("2"));

  const struct {
    const char* path;
  } missing[] = {{"Subject\\Account\\No such test"}, {"[qv]\\"}, {"\\"}};
  for (const auto& c : missing) {
    MessageBuffer none;
    id = -1;
    EXPECT_EQ(QvAPI_FindTestBySubjectPathEx(c.path, &id, none), 2) << c.path;
    EXPECT_EQ(none.str(), "") << c.path;
    EXPECT_EQ(id, -1) << c.path;
  }
  // The session's second connection is the thread's; the host's is not touched.
  EXPECT_FALSE(ProcessState::Instance().ConnectionHeld());
  EXPECT_EQ(ProcessState::Instance().LastErrorText(), "");
}

// Two callers while no connection exists start one thread, which logs in
// once; both get their answers through it.
TEST_F(ThreadSafeExports, TwoCallersAtOnceStartOneConnectionThread) {
  const std::uint64_t started = ConnectionThread::Instance().ThreadsStarted();
  const std::size_t connects = CallsOf(u"ConnectProject").size();
  struct Answer {
    int32_t result = -1;
    int32_t id = -1;
    std::string message;
  } answers[2];
  const char* paths[2] = {"Subject\\Account\\Sign in", "Subject\\Catalog\\Search"};
  std::vector<std::thread> callers;
  for (int i = 0; i < 2; ++i) {
    callers.emplace_back([&answers, &paths, i] {
      MessageBuffer message;
      answers[i].result = QvAPI_FindTestBySubjectPathEx(paths[i], &answers[i].id, message);
      answers[i].message = message.str();
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(answers[0].result, 0) << answers[0].message;
  EXPECT_EQ(answers[0].id, 1);
  EXPECT_EQ(answers[1].result, 0) << answers[1].message;
  EXPECT_EQ(answers[1].id, 3);
  EXPECT_EQ(ConnectionThread::Instance().ThreadsStarted(), started + 1);
  EXPECT_EQ(CallsOf(u"ConnectProject").size(), connects + 1);
  EXPECT_TRUE(ConnectionThread::Instance().ThreadAlive());
  // Stopping closes the project and ends the thread.
  const std::size_t closes = CallsOf(u"DisconnectProject").size();
  ConnectionThread::Instance().Stop();
  EXPECT_FALSE(ConnectionThread::Instance().ThreadAlive());
  EXPECT_EQ(CallsOf(u"DisconnectProject").size(), closes + 1);
}

// Every class tried, each reason after its version; the thread that failed
// is joined before its caller is answered, and the next call tries anew.
TEST_F(ThreadSafeExports, AFailedLoginNamesEveryClassTriedAndLeavesNoThread) {
  UseSession("not the password");
  // What each step meets, asked the same way.
  CComPtr<IQvConnection13> probe = Bound();
  ASSERT_TRUE(probe);
  const qv::testing::Failure refused = qv::testing::Took(probe->ConnectProjectEx(
      Bstr(SampleProject::kDomain), Bstr(SampleProject::kProject), Bstr(SampleProject::Account().user),
      Bstr(u"not the password")));
  ASSERT_TRUE(FAILED(refused.hr));
  CComPtr<IDispatch> none;
  const HRESULT unregistered = CoCreateInstance(kConnectionClass76, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                                IID_IDispatch, reinterpret_cast<void**>(&none));
  ASSERT_TRUE(FAILED(unregistered));
  const std::string older = qv::text::Utf16ToUtf8(qv::HResultMessage(unregistered));
  const std::string whole = qv::shared::Translate("Cannot initialize connection:<\\n>") + "Qv8.0: " +
                            qv::text::Utf16ToUtf8(refused.description) + "\r\n\r\nQv7.6: " + older +
                            "\r\n\r\nQv7.2: " + older;

  const std::uint64_t started = ConnectionThread::Instance().ThreadsStarted();
  for (int attempt = 1; attempt <= 2; ++attempt) {
    MessageBuffer message;
    int32_t id = -1;
    EXPECT_EQ(QvAPI_FindTestBySubjectPathEx("Subject\\Account\\Sign in", &id, message), 2);
    EXPECT_EQ(message.str(), qv::shared::LeftStrDBCS(whole, 254)) << attempt;
    EXPECT_EQ(std::string(message.text).find("not the password"), std::string::npos);
    EXPECT_FALSE(ConnectionThread::Instance().ThreadAlive()) << attempt;
    EXPECT_EQ(ConnectionThread::Instance().ThreadsStarted(), started + attempt);
  }
  EXPECT_EQ(ProcessState::Instance().LastErrorText(), "");
}

// The storage exports' own answers, before any transfer.
TEST_F(ThreadSafeExports, ArgumentsModesAndVersionsTheStorageExportsTurnAway) {
  uint32_t cookie = 77;
  int32_t size = 100;
  MessageBuffer untouched;
  EXPECT_EQ(QvAPI_LoadTestEx(1, nullptr, 0, 0, &size, nullptr, &cookie, untouched), 2);
  EXPECT_TRUE(untouched.Untouched());
  EXPECT_EQ(cookie, 0u);

  MessageBuffer load_result;
  EXPECT_EQ(QvAPI_LoadResultEx(1, 2, "*", 0, 2, &size, nullptr, &cookie, load_result), 2);
  EXPECT_EQ(load_result.str(), "QvAPI_LoadResultEx is not supported");
  MessageBuffer save_result;
  EXPECT_EQ(QvAPI_SaveResultEx(1, 2, "*", 0, "/tmp", 2, &cookie, save_result), 2);
  EXPECT_EQ(save_result.str(), "QvAPI_SaveResultEx is not supported");
  EXPECT_EQ(QvAPI_SaveResultEx(1, 2, nullptr, 0, nullptr, 0, nullptr, nullptr), 2);

  // Before 720 a transfer is neither followed nor stopped.
  ProcessState::Instance().SetServerVersion(710);
  int32_t first = -1;
  int32_t second = -1;
  int32_t finished = -1;
  MessageBuffer progress;
  EXPECT_EQ(QvAPI_GetLoadProgressEx(5, &first, &second, &finished, progress), 2);
  EXPECT_EQ(progress.str(), "QvAPI_GetLoadProgressEx is not supported");
  MessageBuffer stop;
  EXPECT_EQ(QvAPI_StopLoadEx(5, stop), 2);
  EXPECT_EQ(stop.str(), "QvAPI_StopLoadEx is not supported");
  // From 720 on a cookie the table does not hold is named so.
  ProcessState::Instance().SetServerVersion(720);
  for (uint32_t unknown : {0u, 12345u}) {
    MessageBuffer gone;
    EXPECT_EQ(QvAPI_GetLoadProgressEx(unknown, &first, &second, &finished, gone), 2);
    EXPECT_EQ(gone.str(), "Cannot get ExtendedStorage from GIT");
    MessageBuffer gone_stop;
    EXPECT_EQ(QvAPI_StopLoadEx(unknown, gone_stop), 2);
    EXPECT_EQ(gone_stop.str(), "Cannot get ExtendedStorage from GIT");
  }

  // The legacy back end has no thread-safe road: nothing is started, and a
  // save no longer claims success.
  ProcessState::Instance().SetLegacyMode(true);
  const std::uint64_t started = ConnectionThread::Instance().ThreadsStarted();
  char path[64] = "";
  MessageBuffer legacy_load, legacy_save, legacy_find;
  cookie = 9;
  EXPECT_EQ(QvAPI_LoadTestEx(1, "*", 0, 0, &size, path, &cookie, legacy_load), 2);
  EXPECT_EQ(legacy_load.str(), "Qv6.* is not supported");
  cookie = 9;
  EXPECT_EQ(QvAPI_SaveTestEx(1, "*", 0, "/tmp", 0, &cookie, legacy_save), 2);
  EXPECT_EQ(legacy_save.str(), "Qv6.* is not supported");
  EXPECT_EQ(cookie, 0u);
  int32_t id = -1;
  EXPECT_EQ(QvAPI_FindTestBySubjectPathEx("Subject\\Account\\Sign in", &id, legacy_find), 2);
  EXPECT_EQ(legacy_find.str(), "Qv6.* is not supported");
  EXPECT_EQ(ConnectionThread::Instance().ThreadsStarted(), started);
  EXPECT_EQ(ProcessState::Instance().LastErrorText(), "");
}

// The table holds the connection thread's own connection under a small
// number too: a cookie that was never a transfer's is refused by both
// exports, nothing it names is ended, and the thread's connection goes on
// serving.
TEST_F(ThreadSafeExports, ACookieThatIsNoTransfersIsRefusedAndEndsNothing) {
  MessageBuffer started;
  int32_t id = -1;
  ASSERT_EQ(QvAPI_FindTestBySubjectPathEx("Subject\\Account\\Sign in", &id, started), 0) << started.str();
  // Every cookie handed out before this one, the thread's among them.
  CComPtr<IQvConnection13> marker = NewConnection();
  ASSERT_TRUE(marker);
  const DWORD last = RegisterInTable(marker.get());
  ASSERT_NE(last, 0u);
  for (uint32_t cookie = 1; cookie <= last; ++cookie) {
    int32_t first = -1;
    int32_t second = -1;
    int32_t finished = -1;
    MessageBuffer progress;
    EXPECT_EQ(QvAPI_GetLoadProgressEx(cookie, &first, &second, &finished, progress), 2) << cookie;
    EXPECT_EQ(progress.str(), "Cannot get ExtendedStorage from GIT") << cookie;
    EXPECT_EQ(finished, -1) << cookie;
    MessageBuffer stop;
    EXPECT_EQ(QvAPI_StopLoadEx(cookie, stop), 2) << cookie;
    EXPECT_EQ(stop.str(), "Cannot get ExtendedStorage from GIT") << cookie;
  }
  EXPECT_TRUE(FetchFromTable(last));
  EXPECT_TRUE(RevokeFromTable(last));
  MessageBuffer after;
  id = -1;
  EXPECT_EQ(QvAPI_FindTestBySubjectPathEx("Subject\\Catalog\\Search", &id, after), 0) << after.str();
  EXPECT_EQ(id, 3);
}

// The connections handed across the boundary.
TEST_F(ThreadSafeExports, ConnectionsHandedInAndOut) {
  QvVariant out;
  std::memset(&out, 0xAB, sizeof out);
  EXPECT_EQ(GetQvConnection(&out), 0);
  EXPECT_EQ(out.vt, 0u);  // empty: none is held
  ProcessState::Instance().SetServerVersion(720);
  EXPECT_EQ(GetQvConnectionEx(&out), 2);

  CComPtr<IQvConnection13> opened = Opened();
  ASSERT_TRUE(opened);
  CComPtr<IDispatch> host;
  ASSERT_EQ(opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&host)), S_OK);
  QvVariant given;
  std::memset(&given, 0, sizeof given);
  given.vt = VT_DISPATCH;
  given.value.object = static_cast<IDispatch*>(host.get());
  EXPECT_EQ(SetQvConnection(given), 0);
  EXPECT_EQ(ProcessState::Instance().HeldConnection().get(), host.get());
  EXPECT_EQ(ProcessState::Instance().ServerVersion(), 720);
  EXPECT_EQ(SetQvConnection(given), 2);
  EXPECT_EQ(ProcessState::Instance().LastErrorText(), "Connection already exists");
  for (auto* get : {&GetQvConnection, &GetQvConnectionEx}) {
    QvVariant copy;
    std::memset(&copy, 0, sizeof copy);
    EXPECT_EQ(get(&copy), 0);
    EXPECT_EQ(copy.vt, static_cast<uint16_t>(VT_DISPATCH));
    EXPECT_EQ(copy.value.object, static_cast<void*>(host.get()));
    VariantClear(reinterpret_cast<VARIANT*>(&copy));
  }

  // Above 720: a second connection of the current class, logged into the
  // project, made once.
  ProcessState::Instance().SetServerVersion(1000);
  QvVariant second;
  std::memset(&second, 0, sizeof second);
  ASSERT_EQ(GetQvConnectionEx(&second), 0) << ProcessState::Instance().LastErrorText();
  ASSERT_EQ(second.vt, static_cast<uint16_t>(VT_DISPATCH));
  IDispatch* made = static_cast<IDispatch*>(second.value.object);
  EXPECT_NE(made, host.get());
  EXPECT_TRUE(GetProperty(made, u"ProjectConnected").AsBool());
  QvVariant again;
  std::memset(&again, 0, sizeof again);
  EXPECT_EQ(GetQvConnectionEx(&again), 0);
  EXPECT_EQ(again.value.object, second.value.object);
  VariantClear(reinterpret_cast<VARIANT*>(&again));
  VariantClear(reinterpret_cast<VARIANT*>(&second));

  // The legacy back end takes no connection, and says nothing.
  ProcessState::Instance().HoldConnection(nullptr);
  ProcessState::Instance().SetLegacyMode(true);
  ProcessState::Instance().ClearLastErrorText();
  EXPECT_EQ(SetQvConnection(given), 2);
  EXPECT_EQ(ProcessState::Instance().LastErrorText(), "");
  EXPECT_FALSE(ProcessState::Instance().ConnectionHeld());
}

// A test the object model cannot give (the project holds none of that
// key) has no storage: its reason reaches the message, no cookie is handed
// out and the last error stays as it was.
TEST_F(ThreadSafeExports, ATestWithoutStorageFailsTheLoadWithTheObjectModelsReason) {
  char path[256] = "";
  int32_t size = sizeof path;
  uint32_t cookie = 5;
  MessageBuffer message;
  EXPECT_EQ(QvAPI_LoadTestEx(99, nullptr, 0, 2, &size, path, &cookie, message), 2);
  EXPECT_EQ(cookie, 0u);
  EXPECT_NE(message.str(), "");
  EXPECT_FALSE(message.Untouched());
  EXPECT_EQ(ProcessState::Instance().LastErrorText(), "");
}

// A background load held at the gateway's gate: running while it is
// closed, finished with 100 and 100 once it opens (seen from a second
// thread), and the cookie ended by that answer. Then a foreground load
// into a buffer too small for the folder.
TEST_F(ThreadSafeExports, BackgroundLoadFollowedFromAnotherThread) {
  ServeTestStorage();
  std::ofstream(TestFolder(1) / "script.txt") << "Sign in with the sample account.";
  qv::testing::ScratchFolder local;
  const std::filesystem::path on_disk = local.path() / "Sign in";
  std::filesystem::create_directories(on_disk);
  const std::string folder = HostPath(on_disk);

  project_.Repository().HoldDownloadsAt("load");
  char path[512];
  std::snprintf(path, sizeof path, "%s", folder.c_str());
  int32_t size = sizeof path;
  uint32_t cookie = 0;
  MessageBuffer message;
  ASSERT_EQ(QvAPI_LoadTestEx(1, "*", 0, 2, &size, path, &cookie, message), 0) << message.str();
  EXPECT_NE(cookie, 0u);
  EXPECT_EQ(std::string(path), folder);
  EXPECT_EQ(size, static_cast<int32_t>(folder.size() + 1));
  EXPECT_EQ(message.str(), "");

  int32_t first = -1;
  int32_t second = -1;
  int32_t finished = -1;
  MessageBuffer running;
  EXPECT_EQ(QvAPI_GetLoadProgressEx(cookie, &first, &second, &finished, running), 0) << running.str();
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(running.str(), "");

  gateway_.OpenGate("load");
  struct Seen {
    int32_t result = -1;
    int32_t first = -1;
    int32_t second = -1;
    int32_t finished = 0;
    std::string message;
  } seen;
  std::thread poller([&seen, cookie] {
    // Each answer comes from the storage; the loop ends with the answer
    // that reports the end, however many running answers come before.
    for (int poll = 0; poll < 1000000 && seen.finished != 1; ++poll) {
      MessageBuffer text;
      seen.result = QvAPI_GetLoadProgressEx(cookie, &seen.first, &seen.second, &seen.finished, text);
      seen.message = text.str();
      if (seen.result != 0) break;
      std::this_thread::yield();
    }
  });
  poller.join();
  EXPECT_EQ(seen.result, 0) << seen.message;
  EXPECT_EQ(seen.finished, 1);
  EXPECT_EQ(seen.first, 100);
  EXPECT_EQ(seen.second, 100);
  MessageBuffer ended;
  EXPECT_EQ(QvAPI_GetLoadProgressEx(cookie, &first, &second, &finished, ended), 2);
  EXPECT_EQ(ended.str(), "Cannot get ExtendedStorage from GIT");

  std::ifstream script(on_disk / "script.txt");
  const std::string loaded((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>());
  EXPECT_EQ(loaded, "Sign in with the sample account.");
  EXPECT_EQ(ApiCaches::Instance().testPaths.Find("1"), std::optional<std::string>(folder));

  // The folder cut to the size the caller gives; the size says what it needs.
  // The host's folder fills that size with no NUL after it (the buffer is
  // exactly that long, on the heap): it is read no further than the size,
  // so the load goes to that folder and the answer names it.
  std::vector<char> small(folder.begin(), folder.end());
  int32_t small_size = static_cast<int32_t>(small.size());
  uint32_t none = 3;
  MessageBuffer sync;
  ASSERT_EQ(QvAPI_LoadTestEx(1, "*", 0, 0, &small_size, small.data(), &none, sync), 0) << sync.str();
  EXPECT_EQ(none, 0u);
  EXPECT_EQ(std::string(small.data()), folder.substr(0, folder.size() - 1));
  EXPECT_EQ(small_size, static_cast<int32_t>(folder.size() + 1));
}

// A stopped load ends its cookie; of two callers that see one transfer
// finished, one ends the cookie and the other is told it is gone.
TEST_F(ThreadSafeExports, ACookieEndsOnce) {
  ServeTestStorage();
  std::ofstream(TestFolder(2) / "script.txt") << "Sign out.";
  qv::testing::ScratchFolder local;
  const auto start = [&](const char* name, uint32_t& cookie) {
    std::filesystem::create_directories(local.path() / name);
    const std::string folder = HostPath(local.path() / name);
    char path[512];
    std::snprintf(path, sizeof path, "%s", folder.c_str());
    int32_t size = sizeof path;
    MessageBuffer message;
    ASSERT_EQ(QvAPI_LoadTestEx(2, nullptr, 0, 2, &size, path, &cookie, message), 0) << message.str();
    ASSERT_NE(cookie, 0u);
  };

  project_.Repository().HoldDownloadsAt("stop");
  uint32_t stopped = 0;
  start("stopped", stopped);
  MessageBuffer stop;
  EXPECT_EQ(QvAPI_StopLoadEx(stopped, stop), 0) << stop.str();
  MessageBuffer after_stop;
  EXPECT_EQ(QvAPI_StopLoadEx(stopped, after_stop), 2);
  EXPECT_EQ(after_stop.str(), "Cannot get ExtendedStorage from GIT");
  gateway_.OpenGate("stop");

  uint32_t shared = 0;
  start("shared", shared);
  // Finished before the two look: the storage itself is asked, which ends
  // nothing.
  const CComPtr<IDispatch> storage = FetchFromTable(shared);
  ASSERT_TRUE(storage);
  for (int poll = 0; poll < 1000000 && !GetProperty(storage.get(), u"ActionFinished").AsBool(); ++poll) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(GetProperty(storage.get(), u"ActionFinished").AsBool());
  int32_t results[2] = {-1, -1};
  std::string messages[2];
  std::vector<std::thread> pollers;
  for (int i = 0; i < 2; ++i) {
    pollers.emplace_back([&results, &messages, shared, i] {
      int32_t first = 0;
      int32_t second = 0;
      int32_t finished = 0;
      MessageBuffer text;
      results[i] = QvAPI_GetLoadProgressEx(shared, &first, &second, &finished, text);
      messages[i] = text.str();
    });
  }
  for (std::thread& poller : pollers) poller.join();
  EXPECT_EQ((results[0] == 0) + (results[1] == 0), 1) << messages[0] << " / " << messages[1];
  EXPECT_EQ((results[0] == 2) + (results[1] == 2), 1);
  EXPECT_EQ(messages[results[0] == 0 ? 1 : 0], "Cannot get ExtendedStorage from GIT");
  EXPECT_TRUE(std::filesystem::exists(local.path() / "shared" / "script.txt"));
}

}  // namespace
}  // namespace qv::flatapi
