// A connection whose server link runs out of process (OutProcVuvAzad = 1):
// the real transport library registered in the test's own registry, the
// link class started from its LocalServer32 registration as a program of
// its own, the sample project at the loopback gateway. The link's calls,
// its connection point and the connection's progress sink cross processes.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client/core/connection/connection.h"
#include "client/core/module/module_settings.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/errors/errorinfo.h"
#include "platform/registry/registry.h"
#include "platform/remoting/rpc_errors.h"
#include "platform/text/utf.h"
#include "tests/client/connection/support/event_sink.h"
#include "tests/gateway/sample_project/sample_project.h"
#include "tests/client/support/transport_gateway.h"
#include "tests/test_paths.h"

namespace {

using qv::gateway::Answer;
using qv::gateway::SampleProject;

// The rendezvous of local servers below a folder of this program's own,
// set before anything runs, so that the link server it starts (which
// inherits the environment) meets it there; removed at the end.
class RuntimeFolder {
 public:
  RuntimeFolder() : folder_((std::filesystem::temp_directory_path() / "qv-out-of-process-XXXXXX").string()) {
    made_ = mkdtemp(folder_.data()) != nullptr;
    if (made_) setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  }
  ~RuntimeFolder() {
    std::error_code ignored;
    if (made_) std::filesystem::remove_all(folder_, ignored);
  }
  bool made() const { return made_; }

 private:
  std::string folder_;
  bool made_ = false;
};
const RuntimeFolder kRuntimeFolder;

// A text argument, freed after the call.
class Text {
 public:
  explicit Text(std::u16string_view text) : bstr_(qv::AllocBstr(text)) {}
  ~Text() { SysFreeString(bstr_); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  operator BSTR() const { return bstr_; }

 private:
  BSTR bstr_;
};

// The link servers this process started that are still running.
std::vector<pid_t> LinkServers() {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
    if (stat.substr(open + 1, close - open - 1) == "qv_link_server" && parent == getpid() && state != 'Z')
      found.push_back(pid);
  }
  closedir(proc);
  return found;
}

// Waits for the process to end; false after a generous real-time guard,
// which only a hanging program reaches.
bool AwaitEnd(pid_t pid) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return true;  // gone and reaped already
  pollfd ready{fd, POLLIN, 0};
  const int polled = poll(&ready, 1, 20000);
  close(fd);
  return polled == 1;
}

class LinkOutOfProcess : public qv::testing::TransportGateway {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kRuntimeFolder.made());
    ASSERT_NO_FATAL_FAILURE(LoadTransport());
    qv::core::Settings().outProcVuvAzad = 1;
  }
  void TearDown() override {
    qv::core::Settings().outProcVuvAzad = 0;
    // The link server ends with the last link object; the next test must
    // not meet it.
    for (pid_t pid : LinkServers()) EXPECT_TRUE(AwaitEnd(pid));
    CoUninitialize();
  }

  CComPtr<IQvConnection13> NewConnection() {
    CComObject<CQvConnection>* object = nullptr;
    EXPECT_EQ(CComObject<CQvConnection>::CreateInstance(&object), S_OK);
    return CComPtr<IQvConnection13>(object);
  }
  HRESULT Bind(IQvConnection13* connection) {
    return connection->InitConnectionEx(Text(qv::text::Utf8ToUtf16(gateway_.BaseUrl())));
  }
  HRESULT Login(IQvConnection13* connection) {
    const qv::gateway::SampleAccount account = SampleProject::Account();
    return connection->Login(Text(account.user), Text(account.password));
  }

  SampleProject project_{gateway_, std::string(qv::core::ModuleSettings::kDefaultObfuscationKey)};
};

TEST_F(LinkOutOfProcess, ASessionRunsWithTheLinkInItsOwnProcess) {
  CComPtr<IQvConnection13> connection = NewConnection();
  qv::testing::EventSink progress{DIID__DIProgressEvents};
  progress.AdviseOn(connection.get());
  ASSERT_EQ(Bind(connection.get()), S_OK);
  const std::vector<pid_t> servers = LinkServers();
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_NE(servers[0], getpid());
  // The link's progress, raised in its process, reached this side's sinks:
  // progress while the answer came, then the end of the call.
  const auto events = progress.Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().id, 1);
  EXPECT_EQ(events.back().id, 2);
  EXPECT_EQ(events.back().args, std::vector<std::u16string>{u"0"});

  ASSERT_EQ(Login(connection.get()), S_OK);
  CComPtr<IList> domains;
  ASSERT_EQ(connection->get_DomainsList(&domains), S_OK);
  LONG count = 0;
  ASSERT_EQ(domains->get_Count(&count), S_OK);
  EXPECT_GE(count, 1);
  ASSERT_EQ(connection->Connect(Text(SampleProject::kDomain), Text(SampleProject::kProject)), S_OK);
  VARIANT_BOOL open = VARIANT_FALSE;
  ASSERT_EQ(connection->get_ProjectConnected(&open), S_OK);
  EXPECT_EQ(open, VARIANT_TRUE);
  EXPECT_EQ(connection->Disconnect(), S_OK);
  EXPECT_EQ(connection->Logout(), S_OK);
  // The same server served the whole session. Releasing the connection lets
  // the last link object go, after which the server may end at any moment.
  EXPECT_EQ(LinkServers(), servers);
  EXPECT_EQ(connection->ReleaseConnection(), S_OK);

  std::vector<std::u16string> functions;
  for (const auto& request : Requests())
    if (request.call) functions.push_back(request.call->function);
  for (const char16_t* expected : {u"GetServerSettings", u"Login", u"GetDomainList", u"ConnectProject",
                                   u"DisconnectProject", u"Logout"}) {
    EXPECT_NE(std::find(functions.begin(), functions.end(), expected), functions.end())
        << qv::text::Utf16ToUtf8(expected);
  }
  connection.Release();
  EXPECT_TRUE(AwaitEnd(servers[0]));
}

TEST_F(LinkOutOfProcess, ALinkKilledDuringASlowAnswerFailsTheCallAtOnceAndTheConnectionBindsAgain) {
  CComPtr<IQvConnection13> connection = NewConnection();
  ASSERT_EQ(Bind(connection.get()), S_OK);
  ASSERT_EQ(Login(connection.get()), S_OK);
  const std::vector<pid_t> servers = LinkServers();
  ASSERT_EQ(servers.size(), 1u);

  // The answer waits at a gate until the link's process is gone.
  gateway_.Serve(u"GetDomainList", Answer().Text(u"{}").ToExchange().GateAt(0, "slow"));
  HRESULT listed = S_OK;
  std::thread caller([&] {
    CoInitialize(nullptr);
    CComPtr<IList> domains;
    listed = connection->get_DomainsList(&domains);
    CoUninitialize();
  });
  ASSERT_TRUE(gateway_.AwaitGateReached("slow"));
  ASSERT_EQ(kill(servers[0], SIGKILL), 0);
  caller.join();
  EXPECT_EQ(listed, qv::remoting::RPC_E_DISCONNECTED);
  // Every later call of the lost link fails the same way, at once.
  CComPtr<IList> domains;
  EXPECT_EQ(connection->get_DomainsList(&domains), qv::remoting::RPC_E_DISCONNECTED);
  EXPECT_TRUE(AwaitEnd(servers[0]));
  // Asked, the connection reports the server gone.
  VARIANT_BOOL connected = VARIANT_TRUE;
  EXPECT_EQ(connection->RefreshConnectionState(), S_OK);
  ASSERT_EQ(connection->get_Connected(&connected), S_OK);
  EXPECT_EQ(connected, VARIANT_FALSE);

  // Binding again starts a new link server.
  gateway_.OpenGate("slow");
  ASSERT_EQ(Bind(connection.get()), S_OK);
  const std::vector<pid_t> again = LinkServers();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_NE(again[0], servers[0]);
  ASSERT_EQ(Login(connection.get()), S_OK);
  connection.Release();
}

TEST_F(LinkOutOfProcess, ALinkServerThatCannotStartFailsTheBindingWithItsReason) {
  const std::u16string key = u"CLSID\\" + qv::GuidToU16String(CLSID_JWebRemApiLink) + u"\\LocalServer32";
  const std::u16string missing = qv::text::Utf8ToUtf16(
      (std::filesystem::path(QV_WIRESPAN_PATH).parent_path() / "no_such_link_server").string());
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(h, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(missing.c_str()),
                           static_cast<DWORD>((missing.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(h);

  CComPtr<IQvConnection13> connection = NewConnection();
  EXPECT_EQ(Bind(connection.get()), CO_E_SERVER_EXEC_FAILURE);
  CComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR description = nullptr;
  info->GetDescription(&description);
  const std::u16string text(qv::BstrView(description));
  SysFreeString(description);
  EXPECT_NE(text.find(u"OutProcVuvAzad"), std::u16string::npos);
  EXPECT_TRUE(Requests().empty());
}

}  // namespace
