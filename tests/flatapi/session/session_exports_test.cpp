// The session exports against the real object model at the loopback
// gateway: initialisation with its class order, opening a project (and
// keeping or replacing an open one), the download rules, the facts of the
// connection, the session's end and the exports only the legacy back end
// serves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "flatapi/caches/api_caches.h"
#include "flatapi/connect_thread/connect_thread.h"
#include "flatapi/connect_thread/session_connection.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/qvclient.h"
#include "flatapi/session/download_rules.h"
#include "flatapi/session/object_model_init.h"
#include "platform/errors/com_error.h"
#include "platform/files/path_conversion.h"
#include "platform/ini/profile.h"
#include "platform/text/utf.h"
#include "shared/frec/file_rec.h"
#include "flatapi/legacy/legacy_back_end.h"
#include "tests/client/support/registered_class.h"
#include "tests/flatapi/session/session_fixture.h"
#include "tests/flatapi/support/scripted_legacy_server.h"
#include "tests/test_paths.h"

namespace qv::flatapi {
namespace {

using qv::testing::ForwardedMembers;

// A line only the transport's log writes: the server link it made.
constexpr char kTransportLogMarker[] = "[TJWebRemApiLink.Initialize] Done";

std::size_t CountOf(const std::vector<std::u16string>& names, std::u16string_view name) {
  return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

std::size_t CountOf(const std::vector<std::string>& members, std::string_view member) {
  return static_cast<std::size_t>(std::count(members.begin(), members.end(), member));
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A record text read back: its items by name.
std::string AttrOf(const std::string& record, std::string_view name) {
  qv::shared::TQvFileRec reader(true);
  reader.OpenString(record);
  return reader.ReadRecord() ? reader.GetAttr(name) : std::string("<no record>");
}

TEST_F(SessionExportsTest, OpensTheNamedProjectAnswersItsFactsAndEndsTheSession) {
  ASSERT_EQ(QvServerInitInstance("", Url().c_str()), 0) << LastError();
  EXPECT_EQ(GetQvVersion(), 800);
  ASSERT_EQ(QvAPI_Connect("DEMO.Sample", "ignored", User().c_str(), Password().c_str()), 0) << LastError();
  const auto connects = CallsOf(u"ConnectProject");
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(ItemOf(connects[0].TextInput(0), u"DOMAIN_NAME"), u"DEMO");
  EXPECT_EQ(ItemOf(connects[0].TextInput(0), u"PROJECT_NAME"), u"Sample");
  EXPECT_EQ(ProcessState::Instance().SessionDomain(), "DEMO");
  EXPECT_EQ(ProcessState::Instance().SessionProject(), "Sample");

  char server[1023], project[1023], bound[1023], open[1023];
  ASSERT_EQ(QvAPI_GetConnectionInfo(bound, open, server, project), 0);
  EXPECT_STREQ(bound, "y");
  EXPECT_STREQ(open, "y");
  EXPECT_NE(std::string(server), "");
  EXPECT_STREQ(project, "Sample");
  EXPECT_EQ(QvAPI_GetConnectionInfo(nullptr, nullptr, nullptr, nullptr), 0);

  char properties[1023];
  ASSERT_EQ(QvAPI_GetSessionProperties(properties), 0) << LastError();
  const std::string record = properties;
  EXPECT_EQ(AttrOf(record, "dbname"), "Sample");
  EXPECT_EQ(AttrOf(record, "dbtype"), "SQL");
  EXPECT_EQ(AttrOf(record, "dbpath"), "not supported");
  EXPECT_EQ(AttrOf(record, "testrepository"), "\\\\sample\\repository\\tests");
  EXPECT_EQ(AttrOf(record, "commoncfgpath"), "not supported");
  EXPECT_NE(AttrOf(record, "cachetestrepository"), "");
  // The record writer's names are lower-cased.
  EXPECT_NE(record.find("dbname"), std::string::npos) << record;
  EXPECT_EQ(record.find("DBName"), std::string::npos) << record;

  ASSERT_EQ(QvAPI_Disconnect(), 0) << LastError();
  EXPECT_EQ(CallsOf(u"DisconnectProject").size(), 1u);
  ASSERT_EQ(QvAPI_GetConnectionInfo(bound, open, nullptr, nullptr), 0);
  EXPECT_STREQ(bound, "y");
  EXPECT_STREQ(open, "n");
  EXPECT_FALSE(ProcessState::Instance().HasSessionPassword());

  QvServerRelease();
  EXPECT_FALSE(ProcessState::Instance().ConnectionHeld());
  const std::vector<std::u16string> functions = Functions();
  const auto at = [&](std::u16string_view name) {
    return std::find(functions.begin(), functions.end(), name) - functions.begin();
  };
  EXPECT_LT(at(u"Login"), at(u"ConnectProject"));
  EXPECT_LT(at(u"ConnectProject"), at(u"DisconnectProject"));
  EXPECT_LT(at(u"DisconnectProject"), at(u"Logout"));
  EXPECT_LT(at(u"Logout"), static_cast<std::ptrdiff_t>(functions.size()));
  char after[1023];
  ASSERT_EQ(QvAPI_GetConnectionInfo(after, nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(after, "n");
}

// The same project and user in other letter cases keep the open project;
// another project or user closes it and opens the one asked for, without
// writing the session flags again. Whichever way a connect goes, the logs
// hold no password.
TEST_F(SessionExportsTest, KeepsAMatchingOpenProjectAndReplacesAnotherOne) {
  ServeVersion(kCurrentConnectionClass, 8, 0);
  ASSERT_EQ(QvServerInitInstance("", Url().c_str()), 0) << LastError();
  ASSERT_EQ(QvAPI_ConnectEx("DEMO", "Sample", User().c_str(), Password().c_str()), 0) << LastError();
  // Both logs are on: the call log follows the export, the transport's log
  // the login.
  const std::string logged = LoggedText();
  EXPECT_NE(logged.find("QvAPI_Connect Started:"), std::string::npos) << logged;
  EXPECT_NE(logged.find(kTransportLogMarker), std::string::npos) << logged;
  ExpectNoPasswordLogged();
  std::vector<std::string> members = ForwardedMembers();
  EXPECT_EQ(CountOf(members, "IgnoreHtmlFormat="), 1u);
  EXPECT_EQ(CountOf(members, "KeepConnection="), 1u);

  std::string upper_user = User();
  for (char& c : upper_user) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::size_t before = RequestCount();
  ASSERT_EQ(QvAPI_Connect("demo.SAMPLE", "", upper_user.c_str(), Password().c_str()), 0) << LastError();
  EXPECT_EQ(CountOf(Functions(before), u"ConnectProject"), 0u);
  EXPECT_EQ(CountOf(Functions(before), u"DisconnectProject"), 0u);
  ExpectNoPasswordLogged();

  qv::testing::ClearForwardedMembers();
  const std::size_t other = RequestCount();
  ASSERT_EQ(QvAPI_Connect("DEMO.Release 2.1", "", User().c_str(), Password().c_str()), 0) << LastError();
  EXPECT_EQ(CountOf(Functions(other), u"DisconnectProject"), 1u);
  EXPECT_EQ(CountOf(Functions(other), u"ConnectProject"), 1u);
  members = ForwardedMembers();
  EXPECT_EQ(CountOf(members, "IgnoreHtmlFormat="), 0u);
  EXPECT_EQ(CountOf(members, "KeepConnection="), 0u);
  ExpectNoPasswordLogged();

  // Another user: the project is closed and the login tried anew; the
  // server refuses this one.
  const std::size_t stranger = RequestCount();
  EXPECT_EQ(QvAPI_Connect("DEMO.Release 2.1", "", "mallory", Secret("not the password")), 2);
  EXPECT_NE(LastError(), "");
  EXPECT_EQ(CountOf(Functions(stranger), u"DisconnectProject"), 1u);
  EXPECT_GE(CountOf(Functions(stranger), u"Login"), 1u);
  ExpectNoPasswordLogged();
}

// Another user on the open project: what the first user's session made
// beside the held connection (the second connection GetQvConnectionEx hands
// out, the connection thread's, the lookups' caches) is let go before the
// project is opened for the new user, so nothing goes on acting with the
// first user's rights and locks.
TEST_F(SessionExportsTest, ConnectingAsAnotherUserLetsGoOfTheFirstUsersSession) {
  const auto user_of_second_connection = []() -> std::string {
    QvVariant handed{};
    if (GetQvConnectionEx(&handed) != 0 || handed.vt != VT_DISPATCH) return "<none>";
    const std::string user = GetProperty(static_cast<IDispatch*>(handed.value.object), u"UserName").AsText();
    VariantClear(reinterpret_cast<VARIANT*>(&handed));
    return user;
  };
  const auto thread_safe_call = [] {
    char message[255] = "";
    int32_t id = -1;
    (void)QvAPI_FindTestBySubjectPathEx("Subject\\Nothing", &id, message);
  };
  ASSERT_EQ(QvServerInitInstance("", Url().c_str()), 0) << LastError();
  ASSERT_EQ(QvAPI_Connect("DEMO.Sample", "", User().c_str(), Password().c_str()), 0) << LastError();
  EXPECT_EQ(user_of_second_connection(), User());
  thread_safe_call();
  ASSERT_TRUE(ConnectionThread::Instance().ThreadAlive());
  ApiCaches::Instance().tests.Store("Subject\\Found before", "7");

  const std::string second = qv::text::Utf16ToUtf8(gateway::SampleProject::SecondAccount().user);
  const std::string second_password = qv::text::Utf16ToUtf8(gateway::SampleProject::SecondAccount().password);
  ASSERT_EQ(QvAPI_ConnectEx("DEMO", "Sample", second.c_str(), Secret(second_password.c_str())), 0) << LastError();
  EXPECT_EQ(LastError(), "");
  EXPECT_FALSE(ConnectionThread::Instance().ThreadAlive());
  EXPECT_EQ(ApiCaches::Instance().tests.Find("Subject\\Found before"), std::nullopt);
  EXPECT_EQ(user_of_second_connection(), second);
  // The thread made anew logs in as the new user.
  const std::size_t before = CallsOf(u"Login").size();
  thread_safe_call();
  const auto logins = CallsOf(u"Login");
  ASSERT_GT(logins.size(), before);
  EXPECT_EQ(ItemOf(logins.back().TextInput(0), u"USER_NAME"), gateway::SampleProject::SecondAccount().user);
  ASSERT_EQ(QvAPI_Disconnect(), 0) << LastError();
}

// Below 750 the project text is one name and ConnectProject gets it whole;
// from 750 on it is split at its first full stop for ConnectProjectEx.
TEST_F(SessionExportsTest, SplitsTheProjectTextFromVersion750) {
  const struct {
    long minor;
    const char* member;
    const char* domain;
    const char* project;
  } cases[] = {{2, "ConnectProject(DEMO.Sample)", "", "DEMO.Sample"},
               {5, "ConnectProjectEx(DEMO)", "DEMO", "Sample"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    qv::testing::ForwardingClass older(QV_ZEPH_CLIENT_PATH, std::make_pair(7L, c.minor));
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kCurrentConnectionClass, &older, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    ASSERT_EQ(QvServerInitInstance("", Url().c_str()), 0) << LastError();
    EXPECT_EQ(GetQvVersion(), 700 + c.minor * 10);
    qv::testing::ClearForwardedMembers();
    EXPECT_EQ(QvAPI_Connect("DEMO.Sample", "", User().c_str(), Password().c_str()), 0) << LastError();
    EXPECT_EQ(CountOf(ForwardedMembers(), c.member), 1u);
    EXPECT_EQ(ProcessState::Instance().SessionDomain(), c.domain);
    EXPECT_EQ(ProcessState::Instance().SessionProject(), c.project);
    // Neither flag below 800.
    EXPECT_EQ(CountOf(ForwardedMembers(), "KeepConnection="), 0u);
    QvServerRelease();
    CoRevokeClassObject(cookie);
  }
}

TEST_F(SessionExportsTest, RefusesAProjectWithoutABoundConnection) {
  EXPECT_EQ(QvAPI_Connect("DEMO.Sample", "", User().c_str(), Password().c_str()), 1);
  EXPECT_EQ(LastError(), "No ZephClient connection");

  // The host's own connection, not bound: kept by the initialisation.
  CComPtr<IDispatch> unbound = qv::testing::NewRealConnection(QV_ZEPH_CLIENT_PATH);
  ASSERT_TRUE(unbound);
  QvVariant given{};
  given.vt = VT_DISPATCH;
  given.value.object = unbound.get();
  ASSERT_EQ(QvAPI_InitQvClient(given, Url().c_str(), User().c_str(), Password().c_str(), "DEMO", "Sample", 0), 0);
  EXPECT_EQ(ProcessState::Instance().SessionServer(), Url());
  EXPECT_EQ(ProcessState::Instance().SessionDomain(), "DEMO");
  EXPECT_EQ(GetQvVersion(), 800);
  // The session texts go to the call log; the password does not.
  const std::string logged = LoggedText();
  EXPECT_NE(logged.find("Server: " + Url() + ", User: " + User() + ", Domain: DEMO, Project: Sample"),
            std::string::npos)
      << logged;
  const std::size_t before = RequestCount();
  EXPECT_EQ(QvServerInitInstance("", Url().c_str()), 0);
  EXPECT_EQ(ProcessState::Instance().HeldConnection().get(), unbound.get());
  EXPECT_EQ(RequestCount(), before);
  EXPECT_EQ(QvAPI_Connect("DEMO.Sample", "", User().c_str(), Password().c_str()), 2);
  EXPECT_EQ(LastError(), "Connection not initialized");
  EXPECT_EQ(QvCheckServer(), 0);
  EXPECT_EQ(RequestCount(), before);

  // Not a connection: 2, and the last error is left alone.
  ProcessState::Instance().SetLastErrorText("before");
  QvVariant nothing{};
  EXPECT_EQ(QvAPI_InitQvClient(nothing, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 2);
  EXPECT_EQ(LastError(), "before");
  EXPECT_FALSE(ProcessState::Instance().ConnectionHeld());
}

// A host named in the maker's ini file asks for remote activation, which
// fails at once here: its reason is kept and the next class is tried, up
// to the oldest one, which is always made here.
TEST_F(SessionExportsTest, ANamedHostFailsAtOnceAndTheOlderClassesAreTried) {
  SetSharedIni("?qvclientdllcnfg?", "Zephhost", "elsewhere");
  ServeVersion(kConnectionClass72, 7, 2);
  ASSERT_EQ(QvServerInitInstance("", Url().c_str()), 0) << LastError();
  EXPECT_EQ(GetQvVersion(), 720);
  const std::string remote = qv::text::Utf16ToUtf8(qv::HResultMessage(CO_E_SERVER_EXEC_FAILURE));
  EXPECT_EQ(LastError(), "Qv8.0: " + remote + "\r\n\r\nQv7.6: " + remote);
  EXPECT_EQ(CountOf(ForwardedMembers(), "InitConnection(" + Url() + ")"), 1u);
}

// The hint comes first; each class's reason stays after it, so that a host
// can tell a class that is not registered from a server that refused.
TEST_F(SessionExportsTest, NoClassAndNoLegacyServerGiveTheAddInHint) {
  // Nothing answers at this address.
  ASSERT_EQ(QvServerInitInstance("", "http://127.0.0.1:9/qcbin"), 1);
  const std::string error = LastError();
  EXPECT_EQ(error.rfind(AddInHintText() + "\r\n\r\nQv8.0: ", 0), 0u) << error;
  const std::size_t older = error.find("\r\n\r\nQv7.6: ");
  const std::size_t oldest = error.find("\r\n\r\nQv7.2: ");
  const std::size_t legacy = error.find("\r\n\r\nQv6.*: ");
  EXPECT_LT(older, oldest) << error;
  EXPECT_LT(oldest, legacy) << error;
  ASSERT_NE(legacy, std::string::npos) << error;
  EXPECT_GT(error.size(), legacy + std::string("\r\n\r\nQv6.*: ").size()) << error;
  EXPECT_EQ(AddInHintText(),
            "Your connection to the Nimbrel server failed.\r\nYou must install the latest Nimbrel Connectivity "
            "Add-in.\r\nTo install, on the main Nimbrel Login window, click the Add-in Page link. Then click the "
            "Nimbrel Connectivity link. On the Nimbrel Connectivity Add-in page, click the Download Add-in link to "
            "download the add-in.");
  EXPECT_FALSE(ProcessState::Instance().ConnectionHeld());
  EXPECT_FALSE(ProcessState::Instance().LegacyMode());
  // The Ex form adds no legacy reason.
  ASSERT_EQ(QvServerInitInstanceEx("http://127.0.0.1:9/qcbin", 5, 0), 1);
  const std::string ex_error = LastError();
  EXPECT_EQ(ex_error.rfind(AddInHintText() + "\r\n\r\nQv8.0: ", 0), 0u) << ex_error;
  EXPECT_NE(ex_error.find("\r\n\r\nQv7.2: "), std::string::npos) << ex_error;
  EXPECT_EQ(ex_error.find("Qv6.*: "), std::string::npos) << ex_error;
}

// A project without a test filter gets the default one, uploaded; a filter
// already there is neither changed nor uploaded.
TEST_F(SessionExportsTest, GivesTheDownloadRulesTheirDefaultFilterOnce) {
  const std::filesystem::path rules =
      project_.Repository().FolderOf(u"\\\\sample\\repository\\tests") / "Settings" / "dlrules.ini";
  std::filesystem::create_directories(rules.parent_path());
  // The object model's local copy lies in the program's cache folder, where
  // an earlier test may have left one: each case starts without it.
  ASSERT_EQ(QvServerInitInstance("", Url().c_str()), 0) << LastError();
  ASSERT_EQ(QvAPI_Connect("DEMO.Sample", "", User().c_str(), Password().c_str()), 0) << LastError();
  char properties[1023];
  ASSERT_EQ(QvAPI_GetSessionProperties(properties), 0) << LastError();
  const std::filesystem::path local =
      std::filesystem::path(qv::sys::ToNativePath(AttrOf(properties, "cachetestrepository"))) / "Settings" /
      "dlrules.ini";
  QvServerRelease();
  const struct {
    const char* what;
    const char* server_file;
    const char* filter;
    std::size_t uploads;
  } cases[] = {
      {"no file", nullptr, kDefaultTestFilter, 1},
      {"an empty filter", "[Caspell]\nTestFSFilter=\n", kDefaultTestFilter, 1},
      {"a filter of its own", "[Caspell]\nTestFSFilter=*.txt\n", "*.txt", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(rules);
    std::filesystem::remove(local);
    if (c.server_file) std::ofstream(rules, std::ios::binary) << c.server_file;
    ASSERT_EQ(QvServerInitInstance("", Url().c_str()), 0) << LastError();
    const std::size_t before = RequestCount();
    ASSERT_EQ(QvAPI_Connect("DEMO.Sample", "", User().c_str(), Password().c_str()), 0) << LastError();
    EXPECT_EQ(CountOf(Functions(before), u"UploadRepositoryFiles"), c.uploads);
    char filter[256] = {};
    GetPrivateProfileStringA("Caspell", "TestFSFilter", "<none>", filter, sizeof filter, rules.string().c_str());
    EXPECT_STREQ(filter, c.filter);
    if (c.uploads == 0) {
      EXPECT_EQ(FileText(rules), c.server_file);
    }
    QvServerRelease();
  }
}

TEST_F(SessionExportsTest, TheLegacyOnlyExportsAreNotSupportedHere) {
  char buffer[1023];
  int32_t a = 0, b = 0, c = 0;
  const struct {
    const char* name;
    int32_t (*call)(char*, int32_t*, int32_t*, int32_t*);
  } cases[] = {
      {"QvAPI_RegisterCaspellAddons", [](char*, int32_t*, int32_t*, int32_t*) { return QvAPI_RegisterCaspellAddons("x"); }},
      {"QvAPI_GetClientsOfDatabase", [](char* t, int32_t*, int32_t*, int32_t*) { return QvAPI_GetClientsOfDatabase("x", t); }},
      {"QvAPI_GetConnectedDatabases", [](char* t, int32_t*, int32_t*, int32_t*) { return QvAPI_GetConnectedDatabases(t); }},
      {"QvAPI_SetClientHostName", [](char*, int32_t*, int32_t*, int32_t*) { return QvAPI_SetClientHostName("x"); }},
      {"QvAPI_GetActiveClients", [](char* t, int32_t*, int32_t*, int32_t*) { return QvAPI_GetActiveClients(t); }},
      {"QvAPI_GetFunctionStatistics",
       [](char*, int32_t* x, int32_t* y, int32_t* z) { return QvAPI_GetFunctionStatistics("f", 1, x, y, z); }},
      {"QvAPI_GetUserFunctionsStatistics",
       [](char* t, int32_t*, int32_t*, int32_t*) { return QvAPI_GetUserFunctionsStatistics("u", "d", t); }},
      {"QvAPI_Ping", [](char*, int32_t*, int32_t*, int32_t*) { return QvAPI_Ping(); }},
      {"QvAPI_GetCreationTimeString", [](char* t, int32_t*, int32_t*, int32_t*) { return QvAPI_GetCreationTimeString(t); }},
      {"QvAPI_SetTreeRoot", [](char*, int32_t*, int32_t*, int32_t*) { return QvAPI_SetTreeRoot(1); }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::memset(buffer, 'x', sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    EXPECT_EQ(row.call(buffer, &a, &b, &c), 2);
    EXPECT_EQ(LastError(), std::string(row.name) + " is not supported");
  }
}

TEST_F(SessionExportsTest, UnInitialisingClearsTheCachesAndKeepsTheProjectOpen) {
  ASSERT_EQ(QvServerInitInstance("", Url().c_str()), 0) << LastError();
  ASSERT_EQ(QvAPI_Connect("DEMO.Sample", "", User().c_str(), Password().c_str()), 0) << LastError();
  int32_t count = 0;
  ASSERT_EQ(QvAPI_CreateDomainList(&count), 0) << LastError();
  ASSERT_TRUE(ProcessState::Instance().CurrentList());
  EXPECT_EQ(QvAPI_UnInitQvClient(), 0) << LastError();
  EXPECT_FALSE(ProcessState::Instance().CurrentList());
  EXPECT_FALSE(ConnectionThread::Instance().ThreadAlive());
  char open[1023];
  ASSERT_EQ(QvAPI_GetConnectionInfo(nullptr, open, nullptr, nullptr), 0);
  EXPECT_STREQ(open, "y");
}

// No connection class can bind (no server is named), but the legacy server
// is there: the session falls back to it, and the exports marked for it
// reach it.
TEST_F(SessionExportsTest, FallsBackToTheLegacyServer) {
  auto script = std::make_shared<qv::testing::LegacyScript>();
  script->Answer("Connect", qv::testing::LegacyAnswer(0));
  qv::testing::RegisteredClass legacy(CLSID_RemApiLink, [script](IUnknown*, REFIID riid, void** ppv) {
    auto* made = new qv::testing::ScriptedLegacyServer(script);
    made->AddRef();
    const HRESULT hr = made->QueryInterface(riid, ppv);
    made->Release();
    return hr;
  });
  ASSERT_EQ(QvServerInitInstance("", ""), 0) << LastError();
  EXPECT_TRUE(ProcessState::Instance().LegacyMode());
  EXPECT_EQ(GetQvVersion(), 600);
  EXPECT_EQ(QvAPI_Connect("Sample", "repository", "alice", Secret("secret")), 0);
  bool connected = false;
  for (const std::string& call : script->calls) connected = connected || call.rfind("Connect(", 0) == 0;
  EXPECT_TRUE(connected);
  QvServerRelease();
  LegacyBackEnd::Instance().Unload();
  // A later initialisation whose object model succeeds leaves legacy mode.
  ASSERT_EQ(QvServerInitInstance("", Url().c_str()), 0) << LastError();
  EXPECT_FALSE(ProcessState::Instance().LegacyMode());
}

}  // namespace
}  // namespace qv::flatapi
