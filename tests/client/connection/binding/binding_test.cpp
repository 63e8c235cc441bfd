// Binding a connection to a server through a stand-in for the transport's
// server-link object: what it sends when the session opens, what it keeps
// of the answer, what it pushes into the link, its events and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/connection/connection.h"
#include "client/core/module/module_settings.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/errors/errorinfo.h"
#include "tests/client/connection/support/event_sink.h"
#include "tests/client/connection/support/fake_link_class.h"

namespace {

using qv::testing::EventSink;
using qv::testing::FakeLinkClass;
using qv::testing::FakeServerApi;

constexpr DISPID kOnConnectingServer = 1;
constexpr DISPID kOnConnectServer = 2;
constexpr DISPID kOnDisconnectingServer = 5;
constexpr DISPID kOnDisconnectServer = 6;

// The casts are needed because these literals lie above the range of the signed HRESULT.
constexpr HRESULT kVetoed = static_cast<HRESULT>(0x80040708);
constexpr HRESULT kReconnectRefused = static_cast<HRESULT>(0x80040436);
constexpr HRESULT kNoPermission = static_cast<HRESULT>(0x80040514);

std::u16string Description() {
  IErrorInfo* info = nullptr;
  // GetErrorInfo hands over the thread's error object and clears it, so the description of a
  // failure can be fetched once.
  if (GetErrorInfo(0, &info) != S_OK || !info) return u"";
  BSTR text = nullptr;
  info->GetDescription(&text);
  info->Release();
  std::u16string result(qv::BstrView(text));
  SysFreeString(text);
  return result;
}

// Takes ownership of the text: it is copied and then freed, so the caller must not use the BSTR
// again.
std::u16string Take(BSTR text) {
  std::u16string result(qv::BstrView(text));
  SysFreeString(text);
  return result;
}

// Gives each test an unbound connection with an advised event sink and a fake server that accepts
// opening and releasing a session. Tests replace single server handlers to play a failure.
class Binding : public ::testing::Test {
 protected:
  Binding() {
    CoInitializeEx(nullptr, 0);
    CComObject<CQvConnection>* object = nullptr;
    EXPECT_EQ(CComObject<CQvConnection>::CreateInstance(&object), S_OK);
    // CreateInstance leaves the reference count at zero, so this pointer holds the first reference
    // and the object lives as long as it is referenced.
    connection_ = CComPtr<IQvConnection13>(object);
    object_ = object;
    events_.AdviseOn(connection_.get());
    // The handler reads initAnswer_ when the request arrives and records each request, so an empty
    // initRequests_ shows that no session was asked for.
    QV_FAKE_SERVER_ON(fake_, QvapiInitEx, [this](BSTR request, BSTR* answer) {
      initRequests_.push_back(std::u16string(qv::BstrView(request)));
      *answer = qv::AllocBstr(initAnswer_);
      return S_OK;
    });
    QV_FAKE_SERVER_ON(fake_, QvapiRelease, [this] {
      ++releases_;
      return S_OK;
    });
  }
  ~Binding() override {
    // Members are destroyed only after this body, so the connection is let go by hand while COM is
    // still initialized. After a test that already released it, this does nothing.
    connection_.Release();
    CoUninitialize();
  }

  HRESULT Init(const char16_t* server, const char16_t* domain = u"") {
    BSTR s = SysAllocString(server);
    BSTR d = SysAllocString(domain);
    const HRESULT hr = connection_->InitConnection(s, d, nullptr);
    SysFreeString(s);
    SysFreeString(d);
    return hr;
  }

  bool Connected() {
    // Starts as true so that a test expecting false also proves that the getter wrote its answer.
    VARIANT_BOOL connected = VARIANT_TRUE;
    EXPECT_EQ(connection_->get_Connected(&connected), S_OK);
    return connected == VARIANT_TRUE;
  }

  // A project open for a user the server marked as privileged.
  void OpenPrivilegedProject() {
    // Needs a bound connection. The login and session are put straight into the link's context,
    // with no login request to the server. A failed assertion here leaves only this helper; the
    // calling test goes on.
    CRemApiContext* context = object_->Link().Context();
    ASSERT_NE(context, nullptr);
    const LONG kind = 0;
    context->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"admin"), CBstr(u"pw"), kind, 0,
                                                      CBstr(), CBstr(), CBstr(), CBstr());
    context->loginInfo.Get()->PrivilegedFlag() = 1;
    context->userSession = std::make_unique<CQvUserSession>(context->loginInfo.Get(), CBstr(u"7"), CBstr(u"h"),
                                                            CBstr(u"D"), CBstr(u"P"), CBstr(), CBstr(), CBstr(), 0,
                                                            CBstr());
  }

  FakeServerApi fake_;
  // Built from fake_, so it must stay declared after it; members are destroyed in reverse order.
  FakeLinkClass linkClass_{fake_};
  CComPtr<IQvConnection13> connection_;
  // Holds no reference, so it must not be used once connection_ has let go of the object.
  CQvConnection* object_ = nullptr;
  EventSink events_{DIID__DIZephEvents};
  std::u16string initAnswer_ = u"{LOGIN_METADATA:meta,BRAND:Orvalis,SERVER_ADDRESS:\"10.0.0.1\",LOGIN_SSL_PORT:8443}";
  std::vector<std::u16string> initRequests_;
  int releases_ = 0;
};

TEST_F(Binding, OpeningTheSessionSendsTheClientAndKeepsTheAnswer) {
  ASSERT_EQ(Init(u"HTTP://Server:8080/QvBin"), S_OK);
  ASSERT_EQ(initRequests_.size(), 1u);
  // The request is parsed back into a record, so the checks do not depend on the order of its
  // fields.
  CFrec sent{CBstr(initRequests_[0])};
  sent.ReadRecord();
  EXPECT_EQ(sent.Get(u"SERVER").Str(), u"http://server:8080/qvbin/wcomsrv.dll");
  EXPECT_FALSE(sent.Exists(u"UnitTest"));
  EXPECT_FALSE(sent.Get(u"client_machine").IsEmpty());
  EXPECT_LE(sent.Get(u"client_machine").GetLength(), 15);

  EXPECT_TRUE(Connected());
  BSTR text = nullptr;
  // Each getter overwrites text with a new BSTR, so Take has to free the previous one before the
  // next call.
  ASSERT_EQ(connection_->get_ServerName(&text), S_OK);
  EXPECT_EQ(Take(text), u"http://server:8080/qvbin/wcomsrv.dll");
  ASSERT_EQ(connection_->get_ServerURL(&text), S_OK);
  EXPECT_EQ(Take(text), u"http://server:8080/qvbin");
  ASSERT_EQ(connection_->get_DomainName(&text), S_OK);
  EXPECT_EQ(Take(text), u"DEFAULT");
  ASSERT_EQ(connection_->get_ServerAddress(&text), S_OK);
  EXPECT_EQ(Take(text), u"10.0.0.1");
  ASSERT_EQ(connection_->get_LoginMetadata(&text), S_OK);
  EXPECT_EQ(Take(text), u"meta");
  ASSERT_EQ(connection_->get_Brand(&text), S_OK);
  EXPECT_EQ(Take(text), u"Orvalis");

  const auto events = events_.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].id, kOnConnectingServer);
  // The first event already carries the normalized server name and the default domain, not the
  // text given by the caller.
  EXPECT_EQ(events[0].args, (std::vector<std::u16string>{u"DEFAULT", u"http://server:8080/qvbin/wcomsrv.dll"}));
  EXPECT_EQ(events[1].id, kOnConnectServer);
}

TEST_F(Binding, DomainIsKeptInUpperCaseAndUnitTestOptionsAreSent) {
  // A null result pointer must be refused before anything is written through it.
  ASSERT_EQ(connection_.get()->QueryInterface(IID_IUnitTestSupport, nullptr), E_POINTER);
  CComPtr<IUnitTestSupport> unitTest;
  ASSERT_EQ(connection_->QueryInterface(IID_IUnitTestSupport, reinterpret_cast<void**>(&unitTest)), S_OK);
  // Both options have to be set before Init, since they travel in the request that opens the
  // session.
  unitTest->UnitTestEnviromentOption(12);
  BSTR path = SysAllocString(u"/tmp/profile");
  unitTest->UnitTestProfile(path);
  SysFreeString(path);

  ASSERT_EQ(Init(u"https://host/bin/", u"Quality_Dept"), S_OK);
  CFrec sent{CBstr(initRequests_.at(0))};
  sent.ReadRecord();
  EXPECT_EQ(sent.Get(u"UnitTest").Str(), u"12");
  EXPECT_EQ(sent.Get(u"FilePath").Str(), u"/tmp/profile");
  BSTR text = nullptr;
  ASSERT_EQ(connection_->get_DomainName(&text), S_OK);
  EXPECT_EQ(Take(text), u"QUALITY_DEPT");
}

TEST_F(Binding, AVetoOfTheConnectingEventOpensNoSession) {
  // The sink refuses the first event, so the binding has to stop before a request goes out and
  // before the second event is fired.
  events_.Veto(kOnConnectingServer);
  EXPECT_EQ(Init(u"http://host/bin"), kVetoed);
  EXPECT_EQ(Description(), u"This method is disabled by event handler.");
  EXPECT_TRUE(initRequests_.empty());
  EXPECT_FALSE(Connected());
  EXPECT_EQ(events_.Ids(), std::vector<DISPID>{kOnConnectingServer});
}

TEST_F(Binding, PropertiesOfAnUnboundConnection) {
  // The text starts out non-null to prove that the getter clears it even when it answers S_FALSE.
  // It is a plain array and not a BSTR, so it must not be freed.
  OLECHAR stale[] = u"stale";
  BSTR text = stale;
  EXPECT_EQ(connection_->get_ServerName(&text), S_FALSE);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(connection_->get_ServerURL(nullptr), E_POINTER);
  VARIANT_BOOL flag = VARIANT_TRUE;
  // The call fails, yet it still has to set the flag to false.
  EXPECT_EQ(connection_->get_LoggedIn(&flag), static_cast<HRESULT>(0x80040640));
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(connection_->get_Connected(nullptr), E_POINTER);
}

TEST_F(Binding, ASecondBindingReleasesTheFirstSession) {
  ASSERT_EQ(Init(u"http://first/bin"), S_OK);
  ASSERT_EQ(Init(u"http://second/bin"), S_OK);
  // One release for two sessions: the first was let go, while the second is still bound.
  EXPECT_EQ(releases_, 1);
  EXPECT_EQ(initRequests_.size(), 2u);
  EXPECT_EQ(linkClass_.Created(), 2);
  // The replacement is quiet: no disconnect events between the two.
  EXPECT_EQ(events_.Ids(),
            (std::vector<DISPID>{kOnConnectingServer, kOnConnectServer, kOnConnectingServer, kOnConnectServer}));
  BSTR text = nullptr;
  ASSERT_EQ(connection_->get_ServerURL(&text), S_OK);
  EXPECT_EQ(Take(text), u"http://second/bin");
}

TEST_F(Binding, ASessionTheServerForgotDoesNotBlockTheNextBinding) {
  ASSERT_EQ(Init(u"http://first/bin"), S_OK);
  // Replaces the counting handler of the fixture, so releases_ does not move here. The failed
  // release must not keep the second request from being sent.
  QV_FAKE_SERVER_ON(fake_, QvapiRelease, [] { return E_FAIL; });
  EXPECT_EQ(Init(u"http://second/bin"), S_OK);
  EXPECT_TRUE(Connected());
  EXPECT_EQ(initRequests_.size(), 2u);
}

TEST_F(Binding, ReleasingLetsGoOfTheSessionWithEvents) {
  ASSERT_EQ(Init(u"http://host/bin"), S_OK);
  // Filled in so that the null checks below show something being cleared.
  OpenPrivilegedProject();
  ASSERT_EQ(connection_->ReleaseConnection(), S_OK);
  EXPECT_EQ(releases_, 1);
  EXPECT_FALSE(Connected());
  EXPECT_EQ(object_->Link().Server(), nullptr);
  // The login and the project went with the session.
  EXPECT_EQ(object_->Link().Context()->userSession.Get(), nullptr);
  EXPECT_EQ(object_->Link().Context()->loginInfo.Get(), nullptr);
  const std::vector<DISPID> ids = events_.Ids();
  ASSERT_EQ(ids.size(), 4u);
  // The first two events come from the binding, so the disconnect pair starts at index 2.
  EXPECT_EQ(ids[2], kOnDisconnectingServer);
  EXPECT_EQ(ids[3], kOnDisconnectServer);
}

TEST_F(Binding, TheLastReleaseOfABoundConnectionEndsItsSession) {
  ASSERT_EQ(Init(u"http://host/bin"), S_OK);
  // Drops the last reference, so the session must end as the object goes away, and object_ dangles
  // from here on.
  connection_.Release();
  EXPECT_EQ(releases_, 1);
  EXPECT_EQ(events_.Ids(), (std::vector<DISPID>{kOnConnectingServer, kOnConnectServer, kOnDisconnectingServer,
                                                 kOnDisconnectServer}));
  EXPECT_EQ(fake_.References(), 0u) << "the link is let go";
}

TEST_F(Binding, TheLastReleaseEndsTheSessionEvenWhenASinkVetoes) {
  ASSERT_EQ(Init(u"http://host/bin"), S_OK);
  // Unlike ReleaseConnection, the final release cannot be refused: the object is going away, so
  // the veto must not leave the session open.
  events_.Veto(kOnDisconnectingServer);
  connection_.Release();
  EXPECT_EQ(releases_, 1);
  EXPECT_EQ(fake_.References(), 0u) << "the link is let go";
}

TEST_F(Binding, RefusedReleases) {
  ASSERT_EQ(Init(u"http://host/bin"), S_OK);
  events_.Veto(kOnDisconnectingServer);
  EXPECT_EQ(connection_->ReleaseConnection(), kVetoed);
  EXPECT_TRUE(Connected());

  // The refused release left the link bound, so its context can still take a project.
  OpenPrivilegedProject();
  ASSERT_EQ(connection_->put_AllowReconnect(VARIANT_FALSE), S_OK);
  // The veto from above is not lifted, so getting this code instead of kVetoed shows that the
  // reconnect check comes before the event.
  EXPECT_EQ(connection_->ReleaseConnection(), kReconnectRefused);
  EXPECT_EQ(Description(), u"Reconnection is not allowed");
  // Binding to another server would replace the session, so it is refused in the same way and the
  // old session stays.
  EXPECT_EQ(Init(u"http://other/bin"), kReconnectRefused);
  EXPECT_TRUE(Connected());
  EXPECT_EQ(releases_, 0);
}

TEST_F(Binding, OnlyAPrivilegedUserMayForbidReconnecting) {
  // Without a login there is no user whose rights could allow this, so an unbound connection is
  // refused too.
  EXPECT_EQ(connection_->put_AllowReconnect(VARIANT_FALSE), kNoPermission);
  ASSERT_EQ(Init(u"http://host/bin"), S_OK);
  OpenPrivilegedProject();
  object_->Link().Context()->loginInfo.Get()->PrivilegedFlag() = 0;
  EXPECT_EQ(connection_->put_AllowReconnect(VARIANT_FALSE), kNoPermission);
  // Either flag is enough: with the privileged flag at 0, the elevation flag alone lets the call
  // through.
  object_->Link().Context()->loginInfo.Get()->ElevationFlag() = 1;
  EXPECT_EQ(connection_->put_AllowReconnect(VARIANT_FALSE), S_OK);
  VARIANT_BOOL allowed = VARIANT_TRUE;
  ASSERT_EQ(connection_->get_AllowReconnect(&allowed), S_OK);
  EXPECT_EQ(allowed, VARIANT_FALSE);
}

TEST_F(Binding, SettingsReachTheNewLinkAndUnsetOnesStayOut) {
  std::vector<std::u16string> pushed;
  QV_FAKE_SERVER_ON(fake_, SetProxy, [&](BSTR url, LONG port) {
    // An unexpected port is recorded as "?", so it shows up as a difference in the final
    // comparison.
    pushed.push_back(u"proxy " + std::u16string(qv::BstrView(url)) + u" " + (port == 3128 ? u"3128" : u"?"));
    return S_OK;
  });
  QV_FAKE_SERVER_ON(fake_, SetServerCredentials, [&](BSTR user, BSTR) {
    pushed.push_back(u"server " + std::u16string(qv::BstrView(user)));
    return S_OK;
  });
  QV_FAKE_SERVER_ON(fake_, SetExecutionMode, [&](QvAPI_EXECUTION_MODES mode) {
    pushed.push_back(mode == EXECUTION_MODE_NON_INTERACTIVE ? u"mode 2" : u"mode ?");
    return S_OK;
  });
  // Nothing set: the fake answers E_NOTIMPL to any push, so success means
  // none was made.
  ASSERT_EQ(Init(u"http://host/bin"), S_OK);
  EXPECT_TRUE(pushed.empty());

  // The settings belong to the connection and not to a link, so values set now reach the link made
  // by the next Init.
  IConnectionSettingsInternal* settings = object_->ConnectionSettings();
  BSTR url = SysAllocString(u"http://proxy.local");
  BSTR user = SysAllocString(u"web");
  ASSERT_EQ(settings->SetProxy(url, 3128), S_OK);
  ASSERT_EQ(settings->SetWebServerCredentials(user, user), S_OK);
  ASSERT_EQ(settings->put_ExecutionMode(2), S_OK);
  SysFreeString(url);
  SysFreeString(user);
  ASSERT_EQ(Init(u"http://host/bin"), S_OK);
  // The expected order is that of the binding, not of the calls above: the proxy was set first,
  // but the credentials are pushed before it.
  EXPECT_EQ(pushed, (std::vector<std::u16string>{u"server web", u"proxy http://proxy.local 3128", u"mode 2"}));
}

TEST_F(Binding, AFailedPushFailsTheBindingWithTheLinksError) {
  QV_FAKE_SERVER_ON(fake_, SetExecutionMode, [](QvAPI_EXECUTION_MODES) { return E_ACCESSDENIED; });
  ASSERT_EQ(object_->ConnectionSettings()->put_ExecutionMode(1), S_OK);
  EXPECT_EQ(Init(u"http://host/bin"), E_ACCESSDENIED);
  // The settings are pushed before the session is opened, so a failed push leaves no request
  // behind.
  EXPECT_TRUE(initRequests_.empty());
  EXPECT_FALSE(Connected());
}

TEST_F(Binding, ServerNamesThatNoLinkHereCanServe) {
  struct Case {
    const char16_t* server;
    LONG outOfProcess;
    const char16_t* says;
  };
  // The first row has a valid address and fails through the process setting alone; the second
  // fails through its name, which has no http or https prefix.
  const Case cases[] = {
      {u"http://host/bin", 1, u"local server"},
      {u"LegacyHost", 0, u"legacy server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.server, c.server + std::char_traits<char16_t>::length(c.server)));
    qv::core::Settings().outProcVuvAzad = c.outOfProcess;
    const HRESULT hr = Init(c.server);
    // The settings are shared by the whole process, so the value is put back right after the call,
    // before a check can fail and before another test runs.
    qv::core::Settings().outProcVuvAzad = 0;
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(Description().find(c.says), std::u16string::npos);
    EXPECT_FALSE(Connected());
    EXPECT_EQ(linkClass_.Created(), 0);
    EXPECT_TRUE(initRequests_.empty());
  }
}

TEST_F(Binding, RefreshingFindsTheServerGone) {
  ASSERT_EQ(Init(u"http://host/bin"), S_OK);
  // With nobody logged in the ping decides. Its failure changes the state, while the refresh
  // itself still succeeds.
  QV_FAKE_SERVER_ON(fake_, PingToServer, [](BSTR, BSTR*) { return E_FAIL; });
  ASSERT_EQ(connection_->RefreshConnectionState(), S_OK);
  EXPECT_FALSE(Connected());

  // Logged in: the server's own view decides.
  ASSERT_EQ(Init(u"http://host/bin"), S_OK);
  OpenPrivilegedProject();
  // PingToServer still fails from above, so staying connected proves that this answer is used
  // instead. Only the project is reported as gone: the login stays and the user session is
  // dropped.
  QV_FAKE_SERVER_ON(fake_, GenericFRecCall, [](BSTR name, BSTR, BSTR* answer) {
    EXPECT_EQ(qv::BstrView(name), u"CheckConnectionState");
    *answer = qv::AllocBstr(u"{CONNECTED:Y,LOGGEDIN:Y,PROJECTCONNECTED:N}");
    return S_OK;
  });
  ASSERT_EQ(connection_->RefreshConnectionState(), S_OK);
  EXPECT_TRUE(Connected());
  EXPECT_NE(object_->Link().Context()->loginInfo.Get(), nullptr);
  EXPECT_EQ(object_->Link().Context()->userSession.Get(), nullptr);
}

}  // namespace
