// Logging in, opening and closing projects and logging out through
// QvConnection, end to end against the loopback gateway.
#include <string>
#include <vector>

#include "client/idl/project_descriptor.h"
#include "client/idl/settings.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/com/connection_point.h"
#include "platform/text/utf.h"
#include "tests/client/connection_login/session_fixture.h"

namespace qv::testing {
namespace {

using gateway::Answer;
using gateway::Call;
using gateway::GatewayRequest;
using gateway::SampleAccount;
using gateway::SampleProject;

// Turns UTF-16 text into UTF-8 for trace and failure messages.
std::string Narrow(std::u16string_view text) { return qv::text::Utf16ToUtf8(text); }

// What a login request sent: which road it took and with which name.
struct LoginSent {
  // An item missing from the record reads as empty text, so the filled fields tell which road the
  // request took.
  std::u16string token;
  std::u16string apiKeyClient;
  std::u16string userName;
};

// Pairs a gateway that accepts one chosen road with a reader of the logged requests, so a test can
// compare the roads tried with the result the caller saw.
class LoginRoads : public ConnectionSession {
 protected:
  // Rebuilds the login attempts from the gateway's log, in the order of its Login calls. The
  // credentials record is the first text input of each call.
  std::vector<LoginSent> LoginsSent() {
    std::vector<LoginSent> sent;
    for (const Call& call : CallsOf(u"Login")) {
      const std::u16string record = call.TextInput(0);
      sent.push_back({ItemOf(record, u"AUTHENTICATION_TOKEN"), ItemOf(record, u"APIKEY_CLIENT"),
                      ItemOf(record, u"USER_NAME")});
    }
    return sent;
  }
  // Every login is refused unless its record names the accepted road.
  void AcceptOnly(std::u16string acceptedItem) {
    // The item name is captured by value because the handler runs later, after this function has
    // returned.
    gateway_.Handle(u"Login", [acceptedItem](const GatewayRequest& r) -> gateway::Reply {
      // With APIKEY_CLIENT accepted, a record for alice that carries only USER_NAME lacks the item
      // and gets error 1004.
      if (ItemOf(r.call->TextInput(0), acceptedItem).empty())
        return Answer::Error(static_cast<long long>(ProductError(1004)), u"refused");
      return Answer().Text(u"{USER_NAME: alice}").Int(5).Text(u"token-5").Int(60000).Int(3600000);
    });
  }
};

// A token marker in either credential wins over an API key prefix, as the first row shows. An API
// key that is refused leads to a second request with user name and password, whereas a refused
// password login is not tried again.
TEST_F(LoginRoads, TheRoadFollowsTheCredentials) {
  struct Case {
    const char* name;
    std::u16string user;
    std::u16string password;
    std::u16string accepted;  // the item of the road the server accepts
    HRESULT result;
    // Listed in the order of sending, so apikey followed by user means two requests for one call
    // of Login.
    std::vector<std::u16string> roads;  // per login request: token, apikey or user
  };
  const Case cases[] = {
      {"token in the password", u"APIKEY-x", u"a;KEMBRICMD_NRM=xyz", u"AUTHENTICATION_TOKEN", S_OK, {u"token"}},
      {"token in the user name", u"KEMBRICMD_NRM=xyz", u"pw", u"AUTHENTICATION_TOKEN", S_OK, {u"token"}},
      {"API key accepted", u"APIKEY-x", u"secret", u"APIKEY_CLIENT", S_OK, {u"apikey"}},
      {"API key in lower case", u"apikey-x", u"secret", u"APIKEY_CLIENT", S_OK, {u"apikey"}},
      {"API key refused, password road", u"ApiKey-x", u"secret", u"USER_NAME", S_OK, {u"apikey", u"user"}},
      {"user and password", u"alice", u"pw", u"USER_NAME", S_OK, {u"user"}},
      {"refused", u"alice", u"pw", u"APIKEY_CLIENT", ProductError(1004), {u"user"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The gateway serves all the rows, so its log is emptied to count only the requests of this
    // one.
    gateway_.Log().Clear();
    AcceptOnly(c.accepted);
    CComPtr<IQvConnection13> connection = Bound();
    ASSERT_TRUE(connection);
    EXPECT_EQ(Took(connection->Login(Bstr(c.user), Bstr(c.password))).hr, c.result);
    const std::vector<LoginSent> sent = LoginsSent();
    // The sizes must match before the loop, which uses one index for both vectors.
    ASSERT_EQ(sent.size(), c.roads.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
      if (c.roads[i] == u"token") {
        // The token is the whole credential that holds the marker, not just the part from the
        // marker on: "a;KEMBRICMD_NRM=xyz" is sent with its "a;".
        EXPECT_EQ(sent[i].token, c.user.find(u"KEMBRICMD") == 0 ? c.user : c.password);
      } else if (c.roads[i] == u"apikey") {
        EXPECT_EQ(sent[i].apiKeyClient, c.user);
      } else {
        EXPECT_EQ(sent[i].userName, c.user);  // the same user name after an API-key refusal
      }
    }
    VARIANT_BOOL loggedIn = VARIANT_FALSE;
    EXPECT_EQ(connection->get_LoggedIn(&loggedIn), S_OK);
    // After a fallback the connection counts as logged in, since only the final result decides.
    EXPECT_EQ(loggedIn != VARIANT_FALSE, c.result == S_OK);
  }
}

// The refusal comes from the client: the error names the setting and the gateway's log holds no
// Login request, so the password was not sent.
TEST_F(LoginRoads, ApiKeyOnlyServersRefusePasswordsBeforeSendingThem) {
  // The setting is served before the connection is bound, so it is in place by the time the client
  // asks for it.
  ServeServerSettings({{u"ZEPH_ACCESS_APIKEY_ONLY", u"Y"}});
  CComPtr<IQvConnection13> connection = Bound();
  ASSERT_TRUE(connection);
  const Failure failure = Took(connection->Login(Bstr(u"alice"), Bstr(u"sample-password")));
  EXPECT_EQ(failure.hr, static_cast<HRESULT>(0x800451D7));
  EXPECT_NE(failure.description.find(u"'ZEPH_ACCESS_APIKEY_ONLY' site parameter is enabled"), std::u16string::npos)
      << Narrow(failure.description);
  EXPECT_TRUE(CallsOf(u"Login").empty());

  // An API key still gets in.
  AcceptOnly(u"APIKEY_CLIENT");
  // The same connection is used again, which shows that the earlier refusal leaves it fit for
  // another login.
  EXPECT_EQ(Took(connection->Login(Bstr(u"APIKEY-x"), Bstr(u"secret"))).hr, S_OK);
}

// One call binds a new connection, logs in and returns the project list. The missing out parameter
// is checked first, before the server is asked for anything.
TEST_F(LoginRoads, AnApiKeySessionInOneCall) {
  AcceptOnly(u"APIKEY_CLIENT");
  CComPtr<IQvConnection13> connection = NewConnection();
  ASSERT_TRUE(connection);
  const Bstr server(ServerUrl());
  // Without a place for the list nothing is opened, nor logged in.
  EXPECT_EQ(connection->InitConnectionWithApiKeyEx(server, Bstr(u"APIKEY-x"), Bstr(u"secret"), nullptr), E_POINTER);
  EXPECT_TRUE(CallsOf(u"GetServerSettings").empty());
  EXPECT_TRUE(CallsOf(u"Login").empty());

  CComPtr<IList> projects;
  ASSERT_EQ(connection->InitConnectionWithApiKeyEx(server, Bstr(u"APIKEY-x"), Bstr(u"secret"), &projects), S_OK);
  EXPECT_TRUE(projects);
  const std::vector<LoginSent> sent = LoginsSent();
  // A single request shows that an accepted key is not followed by a try with user name and
  // password.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].apiKeyClient, u"APIKEY-x");
  VARIANT_BOOL loggedIn = VARIANT_FALSE;
  EXPECT_EQ(connection->get_LoggedIn(&loggedIn), S_OK);
  EXPECT_EQ(loggedIn, VARIANT_TRUE);
}

// The login answer carries the project records as a quoted text inside its own record. The test
// follows them from there into the descriptors of the returned list.
TEST_F(LoginRoads, LoginExListsTheProjectsTheUserMaySee) {
  gateway_.Handle(u"Login", [](const GatewayRequest& r) -> gateway::Reply {
    if (ItemOf(r.call->TextInput(0), u"USER_NAME") != u"alice") return Answer::Error(static_cast<long long>(ProductError(1004)), u"bad user");
    const std::u16string projects =
        u"{PROJECT_UID: u1, DOMAIN_NAME: DEMO, PROJECT_NAME: Sample, CAN_LOGIN: Y}"
        u"{PROJECT_UID: u2, DOMAIN_NAME: DEMO, PROJECT_NAME: Old, IS_TEMPLATE: Y, CAN_LOGIN: N}";
    std::u16string answer = u"{USER_NAME: alice, ZrnSingleSignOutEnabled: N, GetAllVisibleProjectDescriptors: \"";
    // Inside the quoted item, a quote or backslash needs a backslash before it, or the text would
    // end early. These sample records contain neither and pass unchanged, but edited ones may need
    // it.
    for (char16_t c : projects) {
      if (c == u'"' || c == u'\\') answer += u'\\';
      answer += c;
    }
    answer += u"\"}";
    return Answer().Text(answer).Int(5).Text(u"token-5").Int(60000).Int(3600000);
  });
  CComPtr<IQvConnection13> connection = Bound();
  ASSERT_TRUE(connection);
  CComPtr<IList> projects;
  ASSERT_EQ(connection->LoginEx(Bstr(u"alice"), Bstr(u"pw"), &projects), S_OK);
  ASSERT_TRUE(projects);
  LONG count = 0;
  projects->get_Count(&count);
  ASSERT_EQ(count, 2);
  // The two flags differ in both rows, so a mix-up between them would show, as would a mix-up
  // between the projects.
  struct Expected {
    std::u16string name;
    VARIANT_BOOL isTemplate;
    VARIANT_BOOL canLogin;
  } expected[] = {{u"Sample", VARIANT_FALSE, VARIANT_TRUE}, {u"Old", VARIANT_TRUE, VARIANT_FALSE}};
  // The list counts from 1 and the array from 0, hence the i - 1 below.
  for (LONG i = 1; i <= 2; ++i) {
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(projects->get_Item(i, &item), S_OK);
    ASSERT_EQ(item.vt, VT_DISPATCH);
    CComPtr<IProjectDescriptor2> descriptor;
    // QueryInterface gives the descriptor a reference of its own, so clearing the item at the end
    // of the round releases only the list item's reference.
    ASSERT_EQ(item.pdispVal->QueryInterface(IID_IProjectDescriptor2, reinterpret_cast<void**>(&descriptor)), S_OK);
    Bstr name;
    // Both flags start as true, so a getter that wrote nothing would fail on the first project's
    // template flag and on the second's login flag.
    VARIANT_BOOL isTemplate = VARIANT_TRUE, canLogin = VARIANT_TRUE;
    descriptor->get_Name(name.Out());
    descriptor->get_IsTemplate(&isTemplate);
    descriptor->get_CanLogin(&canLogin);
    EXPECT_EQ(name.Text(), expected[i - 1].name);
    EXPECT_EQ(isTemplate, expected[i - 1].isTemplate);
    EXPECT_EQ(canLogin, expected[i - 1].canLogin);
    VariantClear(&item);
  }

  // Wrong credentials: the login's error and an empty list.
  CComPtr<IList> none;
  EXPECT_EQ(Took(connection->LoginEx(Bstr(u"mallory"), Bstr(u"pw"), &none)).hr, ProductError(1004));
  EXPECT_TRUE(Names(none.get()).empty());
}

// Offers a gateway that opens whatever is asked for, with a reader of the logged names. The tests
// can thus compare the project that was requested with the one the client was told to open.
class ProjectRoads : public ConnectionSession {
 protected:
  struct Target {
    std::u16string domain;
    std::u16string project;
  };
  // Reads the domain and project from the first text input of each ConnectProject call, which
  // shows the names after the client has split or completed them.
  std::vector<Target> ProjectsOpened() {
    std::vector<Target> opened;
    for (const Call& call : CallsOf(u"ConnectProject"))
      opened.push_back({ItemOf(call.TextInput(0), u"DOMAIN_NAME"), ItemOf(call.TextInput(0), u"PROJECT_NAME")});
    return opened;
  }
  // Every project opens, whatever its name.
  void OpenAnyProject(std::u16string warnings = u"{}") {
    gateway_.Handle(u"ConnectProject", [warnings](const GatewayRequest&) -> gateway::Reply {
      std::u16string answer = u"{PROJECT_SESSION_ID: 3, DBName: db, SESSION: \"{DBName: db}\", Warnings: \"";
      // The warnings travel as a quoted record inside the answer, so their own quotes are escaped:
      // {1234: "t"} is sent as {1234: \"t\"}.
      for (char16_t c : warnings) {
        if (c == u'"' || c == u'\\') answer += u'\\';
        answer += c;
      }
      answer += u"\"}";
      return Answer().Text(answer).Int(3);
    });
  }
  // Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
  // that returns bool.
  static bool ProjectConnected(IQvConnection13* connection) {
    VARIANT_BOOL open = VARIANT_FALSE;
    EXPECT_EQ(connection->get_ProjectConnected(&open), S_OK);
    return open != VARIANT_FALSE;
  }
};

// A domain found in the project name replaces the one passed in: x with dom.proj opens proj in
// dom. If the name is not split, the given domain stays, and an empty one becomes DEFAULT.
TEST_F(ProjectRoads, ConnectProjectSplitsOnlyADomainDotProjectName) {
  struct Case {
    std::u16string domain;  // given to ConnectProjectEx
    std::u16string project;
    Target opened;
  };
  const Case cases[] = {
      {u"x", u"dom.proj", {u"dom", u"proj"}},
      {u"x", u"v1.2", {u"x", u"v1.2"}},
      {u"x", u"a.b.c", {u"x", u"a.b.c"}},
      {u"", u"Sample", {u"DEFAULT", u"Sample"}},
  };
  OpenAnyProject();
  const SampleAccount account = SampleProject::Account();
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.project));
    gateway_.Log().Clear();
    CComPtr<IQvConnection13> connection = Bound();
    ASSERT_TRUE(connection);
    // The connection is only bound here, because ConnectProjectEx takes the credentials and logs
    // in by itself.
    ASSERT_EQ(Took(connection->ConnectProjectEx(Bstr(c.domain), Bstr(c.project), Bstr(account.user),
                                                Bstr(account.password)))
                  .hr,
              S_OK);
    const std::vector<Target> opened = ProjectsOpened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].domain, c.opened.domain);
    EXPECT_EQ(opened[0].project, c.opened.project);
    EXPECT_TRUE(ProjectConnected(connection.get()));
    Bstr domain;
    connection->get_DomainName(domain.Out());
    // The connection reports the domain it really opened, which for dom.proj is not the one the
    // caller passed.
    EXPECT_EQ(domain.Text(), c.opened.domain);
    EXPECT_EQ(connection->Disconnect(), S_OK);
  }
}

// Connect fills in the same default as ConnectProjectEx does, but works on a connection that is
// already logged in.
TEST_F(ProjectRoads, ConnectWithoutADomainOpensTheDefaultDomain) {
  OpenAnyProject();
  CComPtr<IQvConnection13> connection = LoggedIn();
  ASSERT_TRUE(connection);
  ASSERT_EQ(Took(connection->Connect(Bstr(u""), Bstr(u"Playground"))).hr, S_OK);
  const std::vector<Target> opened = ProjectsOpened();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].domain, u"DEFAULT");
  EXPECT_EQ(opened[0].project, u"Playground");
}

// The check is made by the client, so no ConnectProject request reaches the gateway.
TEST_F(ProjectRoads, ConnectBeforeLoginIsRefused) {
  CComPtr<IQvConnection13> connection = Bound();
  ASSERT_TRUE(connection);
  const Failure failure = Took(connection->Connect(Bstr(u"DEMO"), Bstr(u"Sample")));
  EXPECT_EQ(failure.hr, ProductError(30001));
  EXPECT_EQ(failure.description, u"Can't connect to project. Log-in required.");
  EXPECT_TRUE(CallsOf(u"ConnectProject").empty());
}

// A failure code from Connect does not prove that the project is closed, so callers need to ask
// get_ProjectConnected as well.
TEST_F(ProjectRoads, AWarningOfTheServerIsTheResultButTheProjectStaysOpen) {
  OpenAnyProject(u"{1234: \"t\"}");
  CComPtr<IQvConnection13> connection = LoggedIn();
  ASSERT_TRUE(connection);
  const Failure failure = Took(connection->Connect(Bstr(u"DEMO"), Bstr(u"Sample")));
  // The warning's number sits in the low half of the result: 1234 is 0x4D2, which gives
  // 0x800404D2.
  EXPECT_EQ(failure.hr, static_cast<HRESULT>(0x800404D2));
  EXPECT_EQ(failure.description, u"t");
  EXPECT_TRUE(ProjectConnected(connection.get()));
}

// Logout closes an open project on the client without a DisconnectProject request. Both rows end
// logged out with exactly one Logout request, and only the explicit Disconnect adds one of its
// own.
TEST_F(ProjectRoads, DisconnectTellsTheServerButLogoutOnlyEndsTheLogin) {
  struct Case {
    const char* name;
    bool disconnectFirst;
    std::size_t disconnectsSent;
  };
  const Case cases[] = {{"Disconnect, then Logout", true, 1}, {"Logout with the project open", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gateway_.Log().Clear();
    CComPtr<IQvConnection13> connection = Opened();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(ProjectConnected(connection.get()));
    if (c.disconnectFirst) {
      ASSERT_EQ(connection->Disconnect(), S_OK);
      EXPECT_FALSE(ProjectConnected(connection.get()));
    }
    ASSERT_EQ(Took(connection->Logout()).hr, S_OK);
    EXPECT_FALSE(ProjectConnected(connection.get()));
    // Starts as true so that a getter which wrote nothing would fail the check below.
    VARIANT_BOOL loggedIn = VARIANT_TRUE;
    EXPECT_EQ(connection->get_LoggedIn(&loggedIn), S_OK);
    EXPECT_EQ(loggedIn, VARIANT_FALSE);
    EXPECT_EQ(CallsOf(u"DisconnectProject").size(), c.disconnectsSent);
    EXPECT_EQ(CallsOf(u"Logout").size(), 1u);
  }
}

// The descriptor exists only while a project is open. After Disconnect the same getter answers
// with error 1021.
TEST_F(ProjectRoads, TheConnectedProjectIsDescribed) {
  CComPtr<IQvConnection13> connection = Opened();
  ASSERT_TRUE(connection);
  CComPtr<IDispatch> descriptor;
  ASSERT_EQ(connection->get_ConnectedProjectDescriptor(&descriptor), S_OK);
  CComPtr<IProjectDescriptor2> project;
  ASSERT_EQ(descriptor->QueryInterface(IID_IProjectDescriptor2, reinterpret_cast<void**>(&project)), S_OK);
  Bstr domain, name;
  VARIANT_BOOL canLogin = VARIANT_FALSE;
  project->get_DomainName(domain.Out());
  project->get_Name(name.Out());
  project->get_CanLogin(&canLogin);
  EXPECT_EQ(domain.Text(), SampleProject::kDomain);
  EXPECT_EQ(name.Text(), SampleProject::kProject);
  EXPECT_EQ(canLogin, VARIANT_TRUE);

  ASSERT_EQ(connection->Disconnect(), S_OK);
  CComPtr<IDispatch> none;
  EXPECT_EQ(Took(connection->get_ConnectedProjectDescriptor(&none)).hr, ProductError(1021));
}

}  // namespace
}  // namespace qv::testing

namespace qv::testing {
namespace {

// An event sink of the connection that records the project events and
// answers the vetoable ones as told.
class ProjectEventSink final : public IDispatch {
 public:
  // One pointer serves all three identifiers, because the event interface is a dispatch interface
  // and its events arrive through Invoke. The out pointer is cleared first, so a refusal leaves
  // null behind.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID__DIZephEvents) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  // Reaching zero deletes nothing, since the sink is a member of the fixture. The connection must
  // therefore be detached before the fixture goes.
  ULONG Release() override { return --refs_; }  // owned by the test
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  // Events are delivered by number through Invoke, so the sink offers neither type information nor
  // a lookup of names.
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // The identifier is recorded before anything else, so events that need no answer are noted too.
  // Their result is left untouched.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override {
    events.push_back(id);
    // With three arguments, index 0 holds the third, the password, and index 1 the second, the
    // user. The count is checked before either is read.
    if (id == kOnConnectingProject && params && params->cArgs == 3) {
      // Arguments come last first.
      connectingPassword = std::u16string(qv::BstrView(params->rgvarg[0].bstrVal));
      connectingUser = std::u16string(qv::BstrView(params->rgvarg[1].bstrVal));
    }
    if (result && (id == kOnConnectingProject || id == kOnDisconnectingProject)) {
      // Clearing first releases whatever the caller's variant held before its type is overwritten.
      VariantClear(result);
      result->vt = VT_BOOL;
      // The answer says whether to go on, so a veto is returned as false.
      result->boolVal = veto ? VARIANT_FALSE : VARIANT_TRUE;
    }
    return S_OK;
  }

  static constexpr DISPID kOnConnectingProject = 3;
  static constexpr DISPID kOnDisconnectingProject = 7;
  // May be changed between calls while the sink stays attached, because Invoke reads it anew for
  // each event.
  bool veto = false;
  std::vector<DISPID> events;
  std::u16string connectingUser;
  // The marker text tells an event that never came from one that came with an empty password.
  std::u16string connectingPassword = u"<not raised>";

 private:
  ULONG refs_ = 0;
};

// Keeps the sink attached to one connection at a time. A test that attaches it again must first
// detach it and release point_, because Advise stores the new connection point and cookie in the
// same members.
class ProjectEvents : public ConnectionSession {
 protected:
  // Returns void because the ASSERT macros require it. A failed assertion ends this helper and
  // marks the test as failed, but the test itself runs on.
  void Advise(IQvConnection13* connection) {
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(connection->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(DIID__DIZephEvents, &point_), S_OK);
    ASSERT_EQ(point_->Advise(&sink_, &cookie_), S_OK);
  }
  ~ProjectEvents() override {
    // Runs before the members are destroyed, so the sink is still alive while it is being
    // detached. A test that already released point_ skips this.
    if (point_) point_->Unadvise(cookie_);
  }

  // Declared before point_, so it is destroyed after it.
  ProjectEventSink sink_;
  CComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

// Both ways of opening must raise the event with the user's name and an empty password, even
// ConnectProject, which was handed the password in the same call.
TEST_F(ProjectEvents, TheOpeningEventNamesTheUserButNeverCarriesThePassword) {
  const SampleAccount account = SampleProject::Account();
  struct Case {
    const char* name;
    bool connectProject;  // ConnectProject with the credentials, else Connect after a login
  };
  for (const Case c : {Case{"Connect", false}, Case{"ConnectProject", true}}) {
    SCOPED_TRACE(c.name);
    CComPtr<IQvConnection13> connection = c.connectProject ? Bound() : LoggedIn();
    ASSERT_TRUE(connection);
    // The sink is attached after the login and before the opening, so it hears the event under
    // test.
    Advise(connection.get());
    const HRESULT hr =
        c.connectProject
            ? connection->ConnectProject(Bstr(SampleProject::kProject), Bstr(account.user), Bstr(account.password))
            : connection->Connect(Bstr(SampleProject::kDomain), Bstr(SampleProject::kProject));
    // ConnectProject keeps the domain the connection was bound with.
    if (!c.connectProject) {
      EXPECT_EQ(hr, S_OK);
    }
    EXPECT_EQ(sink_.connectingUser, account.user);
    EXPECT_EQ(sink_.connectingPassword, u"");
    point_->Unadvise(cookie_);
    point_.Release();
    // The sink serves both rounds, so the marker is put back. Otherwise the empty password of the
    // first round would satisfy the second without any event.
    sink_.connectingPassword = u"<not raised>";
  }
}

// A veto stops the action before it takes effect: no ConnectProject request is sent on opening,
// and the project stays open on closing. Both report error 1800, and the connection works again
// once the veto is lifted.
TEST_F(ProjectEvents, ASinkMayVetoOpeningAndClosing) {
  CComPtr<IQvConnection13> connection = LoggedIn();
  ASSERT_TRUE(connection);
  Advise(connection.get());
  sink_.veto = true;
  const Failure opening = Took(connection->Connect(Bstr(SampleProject::kDomain), Bstr(SampleProject::kProject)));
  EXPECT_EQ(opening.hr, ProductError(1800));
  EXPECT_EQ(opening.description, u"This method is disabled by event handler.");
  EXPECT_TRUE(CallsOf(u"ConnectProject").empty());

  sink_.veto = false;
  ASSERT_EQ(connection->Connect(Bstr(SampleProject::kDomain), Bstr(SampleProject::kProject)), S_OK);
  sink_.veto = true;
  EXPECT_EQ(Took(connection->Disconnect()).hr, ProductError(1800));
  VARIANT_BOOL open = VARIANT_FALSE;
  connection->get_ProjectConnected(&open);
  EXPECT_EQ(open, VARIANT_TRUE);
  // The veto must be lifted for this last call, or the project would stay open.
  sink_.veto = false;
  EXPECT_EQ(connection->Disconnect(), S_OK);
}

// The user's private settings hold one unsent change.
void ChangeUserSetting(IQvConnection13* connection) {
  CComPtr<IDispatch> object;
  ASSERT_EQ(connection->get_UserSettings(&object), S_OK);
  CComPtr<ISettings2> settings;
  ASSERT_EQ(object->QueryInterface(IID_ISettings2, reinterpret_cast<void**>(&settings)), S_OK);
  ASSERT_EQ(settings->Open(Bstr(u"Views")), S_OK);
  ASSERT_EQ(settings->put_Value(Bstr(u"Last"), Bstr(u"grid")), S_OK);
  // Close ends the work on the section but sends nothing yet: in the vetoed row below, no post has
  // been made by the time Connect returns.
  ASSERT_EQ(settings->Close(), S_OK);
}

// Opening again writes the change at once, and Disconnect then has nothing left to send. A vetoed
// Connect writes nothing and keeps the change, so Disconnect sends it. The total is one post
// either way.
TEST_F(ProjectEvents, ChangedUserSettingsSurviveASecondConnectWhetherItOpensOrNot) {
  struct Case {
    const char* name;
    bool veto;
    HRESULT result;
    std::size_t postsByConnect;  // the change is written once in every case, at the latest by Disconnect
  };
  const Case cases[] = {
      {"reopened", false, S_OK, 1},
      {"vetoed", true, ProductError(1800), 0},
  };
  gateway_.Serve(u"GetCommonSetting", Answer().Text(u""));
  gateway_.Serve(u"PostCommonSetting", Answer().Text(u""));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gateway_.Log().Clear();
    CComPtr<IQvConnection13> connection = Opened();
    ASSERT_TRUE(connection);
    // The change is made while the first project is open, so the second Connect finds it waiting.
    ChangeUserSetting(connection.get());
    Advise(connection.get());
    sink_.veto = c.veto;

    EXPECT_EQ(Took(connection->Connect(Bstr(SampleProject::kDomain), Bstr(SampleProject::kProject))).hr, c.result);
    EXPECT_EQ(CallsOf(u"PostCommonSetting").size(), c.postsByConnect);

    // Without this the vetoed row would also be refused its Disconnect, and the change would never
    // be sent.
    sink_.veto = false;
    EXPECT_EQ(connection->Disconnect(), S_OK);
    const std::vector<Call> posts = CallsOf(u"PostCommonSetting");
    EXPECT_EQ(posts.size(), 1u);
    // A wrong count above does not stop the test, so the vector is checked before its first
    // element is read.
    if (!posts.empty()) {
      EXPECT_NE(posts[0].TextInput(0).find(u"grid"), std::u16string::npos);
    }
    // Detaches the sink and empties point_ so that the next round can attach it to a new
    // connection.
    point_->Unadvise(cookie_);
    point_.Release();
  }
}

class ProjectSession : public ConnectionSession {
 protected:
  // The sample project, opened by a user of the given group mask.
  void OpenAsGroup(std::u16string group) {
    // The group sits in a record quoted inside the answer, so mask 8 arrives as the User item
    // {Group: 8}.
    gateway_.Handle(u"ConnectProject", [group](const GatewayRequest&) -> gateway::Reply {
      std::u16string answer = u"{PROJECT_SESSION_ID: 3, DBName: db, User: \"{Group: " + group +
                              u"}\", SESSION: \"{DBName: db}\", Warnings: \"{}\"}";
      return Answer().Text(answer).Int(3);
    });
  }
};

// Mask 8 may read the password and mask 1 gets error 1300. What a permitted user receives is the
// protected form, unless the server setting asks for clear text.
TEST_F(ProjectSession, ThePasswordLeavesOnlyProtectedUnlessTheServerSaysOtherwise) {
  struct Case {
    const char* name;
    std::u16string group;
    bool clearSetting;  // DISABLE_PASSWORD_ZEPH_ENCRYPTION
    HRESULT result;
    bool clear;
  };
  const Case cases[] = {
      {"group 0, protected", u"8", false, S_OK, false},
      {"group 0, the server's setting", u"8", true, S_OK, true},
      {"another group", u"1", false, ProductError(1300), false},
  };
  const SampleAccount account = SampleProject::Account();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Served before the project is opened, so the setting is there for the whole session.
    if (c.clearSetting) ServeServerSettings({{u"DISABLE_PASSWORD_ZEPH_ENCRYPTION", u"Y"}});
    OpenAsGroup(c.group);
    CComPtr<IQvConnection13> connection = Opened();
    ASSERT_TRUE(connection);
    Bstr password;
    ASSERT_EQ(Took(connection->get_Password(password.Out())).hr, c.result);
    if (FAILED(c.result)) {
      // A refused call must leave the out string null, so no part of the password comes back with
      // the error.
      EXPECT_TRUE(password.IsNull());
    } else if (c.clear) {
      EXPECT_EQ(password.Text(), account.password);
    } else {
      // Two checks are needed: the plain password must not appear anywhere in the text, and the
      // marker must show that a protected form was returned rather than nothing.
      EXPECT_EQ(password.Text().find(account.password), std::u16string::npos);
      EXPECT_NE(password.Text().find(u"@@encrypted@@"), std::u16string::npos);
    }
  }
}

// Disconnect tries to write the change once and passes the server's refusal on as its result, yet
// closes the project all the same. Logout also closes it but drops the change without a request.
TEST_F(ProjectSession, ChangedUserSettingsAreWrittenWhenTheProjectClosesAndAFailureIsReported) {
  struct Case {
    const char* name;
    bool serverAccepts;
    bool logoutInstead;  // Logout closes the project without writing
    HRESULT result;
    std::size_t posts;
  };
  const Case cases[] = {
      {"written", true, false, S_OK, 1},
      {"refused", false, false, ProductError(1002), 1},
      {"logout", true, true, S_OK, 0},
  };
  gateway_.Serve(u"GetCommonSetting", Answer().Text(u""));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gateway_.Log().Clear();
    // The answer is set anew in each round, since the rows differ in whether the server accepts
    // the write.
    gateway_.Serve(u"PostCommonSetting", c.serverAccepts ? Answer().Text(u"")
                                                         : Answer::Error(static_cast<long long>(ProductError(1002)),
                                                                         u"settings are read-only today"));
    CComPtr<IQvConnection13> connection = Opened();
    ASSERT_TRUE(connection);
    CComPtr<IDispatch> object;
    ASSERT_EQ(connection->get_UserSettings(&object), S_OK);
    CComPtr<ISettings2> settings;
    ASSERT_EQ(object->QueryInterface(IID_ISettings2, reinterpret_cast<void**>(&settings)), S_OK);
    ASSERT_EQ(settings->Open(Bstr(u"Views")), S_OK);
    ASSERT_EQ(settings->put_Value(Bstr(u"Last"), Bstr(u"grid")), S_OK);
    ASSERT_EQ(settings->Close(), S_OK);

    const HRESULT hr = c.logoutInstead ? connection->Logout() : connection->Disconnect();
    EXPECT_EQ(Took(hr).hr, c.result);
    // Starts as true, so the check below proves that the getter really reported a closed project.
    VARIANT_BOOL open = VARIANT_TRUE;
    connection->get_ProjectConnected(&open);
    EXPECT_EQ(open, VARIANT_FALSE);  // closed either way
    EXPECT_EQ(CallsOf(u"PostCommonSetting").size(), c.posts);
  }
}

// The flag is off at first and reads back as set once a connection with a server accepts it.
// Without a server the setter fails with error 1600 and the flag stays off.
TEST_F(ProjectSession, KeepConnectionIsStoredOnlyWhenTheServerCouldBeTold) {
  CComPtr<IQvConnection13> connection = LoggedIn();
  ASSERT_TRUE(connection);
  VARIANT_BOOL keep = VARIANT_TRUE;
  ASSERT_EQ(connection->get_KeepConnection(&keep), S_OK);
  EXPECT_EQ(keep, VARIANT_FALSE);
  ASSERT_EQ(connection->put_KeepConnection(VARIANT_TRUE), S_OK);
  ASSERT_EQ(connection->get_KeepConnection(&keep), S_OK);
  EXPECT_EQ(keep, VARIANT_TRUE);
  EXPECT_EQ(connection->get_KeepConnection(nullptr), E_POINTER);

  CComPtr<IQvConnection13> unbound = NewConnection();
  ASSERT_TRUE(unbound);
  EXPECT_EQ(unbound->put_KeepConnection(VARIANT_TRUE), ProductError(1600));
  // At this point keep still holds true from the first connection, so reading false shows that the
  // refused value was not stored.
  ASSERT_EQ(unbound->get_KeepConnection(&keep), S_OK);
  EXPECT_EQ(keep, VARIANT_FALSE);
}

}  // namespace
}  // namespace qv::testing
