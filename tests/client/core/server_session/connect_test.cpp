// Opening and closing a project through the server link, and the sharing
// of the project's store between connections.
#include <gtest/gtest.h>

#include "client/core/project/project_map.h"
#include "platform/errors/com_error.h"
#include "tests/client/core/server_session/session_fixture.h"

namespace qv::testing {
namespace {

constexpr HRESULT kNotLoggedIn = static_cast<HRESULT>(0x80047531);

class Connect : public SessionFixture {};

// DisconnectProject reports failure by throwing, so the ComError is turned back into its HRESULT
// for the tests to compare. Any other exception type passes through and fails the test.
HRESULT DisconnectResult(CRemApiLinkXPtr& link, bool tellServer) {
  try {
    link.DisconnectProject(tellServer);
    return S_OK;
  } catch (const qv::ComError& e) {
    return e.Error();
  }
}

TEST_F(Connect, RefusedBeforeLoginAndWithoutNames) {
  CBstr answer;
  link.QvapiInitEx(CBstr(u"{}"), answer, &owner);
  // QvapiInitEx has set up the context but no login has taken place. This refusal comes back as a
  // return value, with its text in LastErrorDescription, whereas an error from the server is
  // thrown.
  EXPECT_EQ(SessionFixture::Connect(link, u"D", u"P"), kNotLoggedIn);
  EXPECT_EQ(LastErrorDescription(), u"Can't connect to project. Log-in required.");
  LogIn(link);
  EXPECT_EQ(SessionFixture::Connect(link, u"", u"P"), E_INVALIDARG);
  EXPECT_EQ(LastErrorDescription(), u"Empty <Domain Name> is not allowed");
  EXPECT_EQ(SessionFixture::Connect(link, u"D", u""), E_INVALIDARG);
  EXPECT_EQ(LastErrorDescription(), u"Empty <Project Name> is not allowed");
  // All three refusals are decided on the client: no connect request reached the fake server.
  EXPECT_TRUE(connectRequests.empty());
}

TEST_F(Connect, TheAnswerBecomesTheUserSession) {
  LogIn(link, u"alice", u"http://Srv.Example:8080/qcbin/wcomsrv.dll");
  // Values in braces are records inside the answer and have to be unpacked: {Group:TDAdmin} must
  // yield the group TDAdmin. DATACONST sits one level deeper, inside SESSION.
  connectAnswer = Record({{u"PROJECT_SESSION_ID", u"77"},
                          {u"User", u"{Group:TDAdmin}"},
                          {u"UsersReportRole", u"{US_REPORT_ROLE:viewer}"},
                          {u"DBName", u"db1"},
                          {u"SearchSupported", u"yes"},
                          {u"SearchableTables", u"{Table:BUG}"},
                          {u"SESSION", Record({{u"DBPath", u"path1"},
                                               {u"DATACONST", Record({{u"ALLOW_LEGACY_INTEGRATION_MODE", u"n"}}).Str()}})
                                           .Str()},
                          {u"Warnings", u"{W:1}"}});
  // Set beforehand so that the 0 expected after connecting shows that the connect cleared the
  // flag, not that it was never set.
  link.Context()->loginInfo.Get()->PrivilegedFlag() = 1;
  CFrec warnings;
  CBstr answer;
  ASSERT_EQ(link.ConnectProject(CBstr(u"Dom1"), CBstr(u"Proj1"), warnings, answer, false), S_OK);
  EXPECT_EQ(answer.Str(), connectAnswer.Str());
  EXPECT_EQ(connectRequests.back(), Record({{u"DOMAIN_NAME", u"Dom1"}, {u"PROJECT_NAME", u"Proj1"}}).Str());
  ASSERT_EQ(warnings.ReadRecord(), 1);
  EXPECT_EQ(warnings.Get(u"W").Str(), u"1");

  CQvUserSession& session = *link.Context()->userSession.Get();
  EXPECT_EQ(session.ProjectSessionId().Str(), u"77");
  EXPECT_EQ(session.Group().Str(), u"TDAdmin");
  EXPECT_EQ(session.ReportRole().Str(), u"viewer");
  EXPECT_EQ(session.DbName().Str(), u"db1");
  EXPECT_EQ(session.SearchSupported(), 1);
  EXPECT_TRUE(session.IsSearchableTable(CBstr(u"BUG")));
  EXPECT_EQ(session.ProjectKey().Str(), u"Srv.Example@@Dom1@@Proj1");
  EXPECT_EQ(session.UserName().Str(), u"alice");
  EXPECT_EQ(link.Context()->loginInfo.Get()->PrivilegedFlag(), 0);  // legacy mode off

  RefPtr<CProjectData> data;
  ASSERT_EQ(FindProjectData(CBstr(u"Srv.Example@@Dom1@@Proj1"), CBstr(u"alice"), data), S_OK);
  EXPECT_EQ(data->DBPath.Str(), u"path1");
  link.DisconnectProject(true);
}

// Two connections to one host, domain and project, whatever the scheme,
// port, path or case, share one store; it lives until both are gone.
TEST_F(Connect, TwoConnectionsShareOneStore) {
  CRemApiLinkXPtr second;
  second.SetServer(&fake);
  LogIn(link, u"alice", u"http://Srv.Example:8080/qcbin/wcomsrv.dll");
  LogIn(second, u"alice", u"https://srv.example/other/wcomsrv.dll");
  ASSERT_EQ(SessionFixture::Connect(link, u"Shared", u"P"), S_OK);
  ASSERT_EQ(SessionFixture::Connect(second, u"SHARED", u"p"), S_OK);

  RefPtr<CProjectData> data;
  // This all-lowercase key matches the spelling of neither connection in full, so the lookup
  // itself must ignore case.
  ASSERT_EQ(FindProjectData(CBstr(u"srv.example@@shared@@p"), CBstr(u"alice"), data), S_OK);
  EXPECT_EQ(data->connectionCount.load(), 2);

  // A reconnect is not counted again.
  ASSERT_EQ(SessionFixture::Connect(second, u"SHARED", u"p", true), S_OK);
  EXPECT_EQ(data->connectionCount.load(), 2);

  // Passing true tells the server, which raises serverDisconnects to 1; the later call with false
  // closes the second connection on the client only, so the counter stays at 1.
  link.DisconnectProject(true);
  EXPECT_EQ(serverDisconnects, 1);
  EXPECT_EQ(data->connectionCount.load(), 1);
  RefPtr<CProjectData> still;
  EXPECT_EQ(FindProjectData(CBstr(u"srv.example@@shared@@p"), CBstr(u"alice"), still), S_OK);

  second.DisconnectProject(false);
  EXPECT_EQ(serverDisconnects, 1);
  // The test's own reference in data keeps the object alive but not findable: what counts for the
  // lookup is the number of connections, which has dropped from 2 to 0.
  EXPECT_NE(FindProjectData(CBstr(u"srv.example@@shared@@p"), CBstr(u"alice"), still), S_OK);
  // The user session stays for the release operations.
  EXPECT_NE(second.Context()->userSession.Get(), nullptr);
}

TEST_F(Connect, AFailedConnectChangesNothing) {
  LogIn(link);
  ASSERT_EQ(SessionFixture::Connect(link, u"Fail", u"P"), S_OK);
  // Kept as a bare address for comparison only. The same address after the failed connect means
  // the session of the first project was not replaced.
  const CQvUserSession* session = link.Context()->userSession.Get().get();
  QV_FAKE_SERVER_ON(fake, ConnectProject, [](BSTR, BSTR*) { return static_cast<HRESULT>(0x8004D001); });
  EXPECT_THROW(SessionFixture::Connect(link, u"Fail", u"Q"), qv::ComError);
  EXPECT_EQ(link.Context()->userSession.Get().get(), session);
  link.DisconnectProject(false);
}

TEST_F(Connect, DisconnectWithoutProjectStillClearsTheExtensions) {
  LogIn(link);
  link.ExtensionRegistry()->enabled = 1;
  // Without this check the null expected after the disconnect would prove nothing.
  ASSERT_NE(link.GetActiveExtensions(), nullptr);
  // The server's own refusal is swallowed.
  QV_FAKE_SERVER_ON(fake, DisconnectProject, []() { return static_cast<HRESULT>(0x8004D001); });
  // The caller gets kNotConnected, not the 0x8004D001 of the fake server, and the extensions are
  // cleared even though the call throws.
  EXPECT_EQ(DisconnectResult(link, true), kNotConnected);
  EXPECT_EQ(link.GetActiveExtensions(), nullptr);
}

// A new login while a project is open must not leave the session pointing
// at the login information it replaced; the project still closes.
TEST_F(Connect, ANewLoginWhileAProjectIsOpen) {
  LogIn(link);
  ASSERT_EQ(SessionFixture::Connect(link, u"Relogin", u"P"), S_OK);
  CBstr answer;
  ASSERT_EQ(link.Login(CBstr(u"http://Srv.Example:8080/qcbin/wcomsrv.dll"), CBstr(u"alice"), CBstr(u"pw"), answer,
                       false),
            S_OK);
  // The session object survives the new login but no longer has a user name to give, although the
  // same user logged in again.
  EXPECT_EQ(link.Context()->userSession.Get()->UserName().Str(), u"");
  EXPECT_THROW((void)link.operator->(), qv::ComError);  // not connected until the project is reopened
  link.DisconnectProject(false);
  RefPtr<CProjectData> data;
  // Stores are looked up by key and user name. The session's name is empty by now, yet the
  // disconnect must still release the store that was opened for alice.
  EXPECT_NE(FindProjectData(CBstr(u"Srv.Example@@Relogin@@P"), CBstr(u"alice"), data), S_OK);
}

TEST_F(Connect, ReleasesEmptyTheirPart) {
  LogIn(link);
  ASSERT_EQ(SessionFixture::Connect(link, u"Release", u"P"), S_OK);
  // Teardown goes from the inside out: the project first, then the user session, then the login
  // information, which must outlast the session's release.
  link.DisconnectProject(false);
  link.ReleaseUserSession();
  EXPECT_EQ(link.Context()->userSession.Get(), nullptr);
  EXPECT_NE(link.Context()->loginInfo.Get(), nullptr);
  link.ReleaseLoginInfo();
  EXPECT_EQ(link.Context()->loginInfo.Get(), nullptr);
  link.ReleaseUserSession();  // nothing left: no effect
  link.ReleaseLoginInfo();
}

}  // namespace
}  // namespace qv::testing
