// API session start and the three logins of the server link.
#include <gtest/gtest.h>

#include "client/core/module/module_settings.h"
#include "client/core/module/password_scramble.h"
#include "platform/errors/com_error.h"
#include "tests/client/core/server_session/session_fixture.h"

namespace qv::testing {
namespace {

// The result of a login whose answer carries a version verdict.
constexpr HRESULT kVersionNotCompatible = static_cast<HRESULT>(0x80047535);

class Session : public SessionFixture {};

// Copies of a link share its context until one of them starts a new API session. The second start
// gives `link` a fresh context, while `before` stays on the old one and `after`, copied later,
// shares the new one.
TEST_F(Session, InitStartsANewContextThatLinksCopiedEarlierDoNotSee) {
  CBstr answer;
  link.QvapiInitEx(CBstr(u"{SERVER:http://h}"), answer, &owner);
  EXPECT_EQ(answer.Str(), u"{SESSION_ID:1}");
  ASSERT_EQ(initRequests.size(), 1u);
  EXPECT_EQ(initRequests[0], u"{SERVER:http://h}");
  CRemApiLinkXPtr before = link;
  link.QvapiInitEx(CBstr(u"{}"), answer, &owner);
  CRemApiLinkXPtr after = link;
  EXPECT_NE(before.Context(), link.Context());
  EXPECT_EQ(after.Context(), link.Context());
  EXPECT_EQ(link.Context()->Owner(), &owner);

  // A link that was never given a server cannot start a session; it throws instead of returning a
  // code.
  CRemApiLinkXPtr noServer;
  EXPECT_THROW(noServer.QvapiInitEx(CBstr(u"{}"), answer, &owner), qv::ComError);
}

// Runs password login (twice), token login and API key login through the same fake Login call and
// compares the whole request texts, so the order of the items counts as well as their values.
TEST_F(Session, LoginRecordsOfTheThreeRoads) {
  CBstr answer;
  link.QvapiInitEx(CBstr(u"{}"), answer, &owner);
  CBstr scrambled;
  // The expected records reuse this text, so scrambling the same password must give the same
  // result each time.
  ObfuscatePassword(CBstr(u"pw"), scrambled, true);
  // Guards the comparison below: if scrambling returned the plain password, the expected records
  // would still match a request that sent it in the clear.
  ASSERT_EQ(scrambled.View().substr(0, 10), u"OBFUSCATED");
  const CBstr url(u"http://h/qcbin/wcomsrv.dll");

  ASSERT_EQ(link.Login(url, CBstr(u"alice"), CBstr(u"pw"), answer, false), S_OK);
  // The last argument asks for the additional information; the first login passes false and its
  // record has no such item.
  ASSERT_EQ(link.Login(url, CBstr(u"alice"), CBstr(), answer, true), S_OK);
  ASSERT_EQ(link.LoginWithToken(url, CBstr(u"tok")), S_OK);
  ASSERT_EQ(link.LoginWithApiKey(url, CBstr(u"client"), CBstr(u"pw"), answer, true), S_OK);
  const std::u16string expected[] = {
      Record({{u"USER_NAME", u"alice"}, {u"PASSWORD", scrambled.Str()}, {u"ZEPH_VERSION", u"12.53"},
              {u"ZEPH_BUILD_NUMBER", u"4711"}})
          .Str(),
      // An empty password goes as an empty value; the additional
      // information is asked for with an empty value.
      Record({{u"USER_NAME", u"alice"}, {u"PASSWORD", u""}, {u"RETRIEVE_ADDITIONAL_INFO", u""},
              {u"ZEPH_VERSION", u"12.53"}, {u"ZEPH_BUILD_NUMBER", u"4711"}})
          .Str(),
      Record({{u"AUTHENTICATION_TOKEN", u"tok"}, {u"ZEPH_VERSION", u"12.53"}, {u"ZEPH_BUILD_NUMBER", u"4711"}}).Str(),
      Record({{u"APIKEY_CLIENT", u"client"}, {u"PASSWORD", scrambled.Str()}, {u"RETRIEVE_ADDITIONAL_INFO", u""},
              {u"ZEPH_VERSION", u"12.53"}, {u"ZEPH_BUILD_NUMBER", u"4711"}})
          .Str(),
  };
  // Checked first because the loop indexes loginRequests by the expected count.
  ASSERT_EQ(loginRequests.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(loginRequests[i], expected[i]) << i;
}

// A missing user name, token, API key client or API key secret is answered with E_INVALIDARG and
// an error description. The two API key cases share one message, so the text does not tell which
// half was missing.
TEST_F(Session, EmptyCredentialsAreRefusedBeforeAnythingIsSent) {
  CBstr answer;
  link.QvapiInitEx(CBstr(u"{}"), answer, &owner);
  const CBstr url(u"http://h");
  struct Case {
    std::function<HRESULT()> call;
    const char16_t* message;
  } cases[] = {
      {[&] { return link.Login(url, CBstr(), CBstr(u"pw"), answer, false); }, u"Empty <User Name> is not allowed"},
      {[&] { return link.LoginWithToken(url, CBstr()); }, u"Empty <Authentication Token> is not allowed"},
      {[&] { return link.LoginWithApiKey(url, CBstr(), CBstr(u"s"), answer, false); }, u"Empty <ApiKey> is not allowed"},
      {[&] { return link.LoginWithApiKey(url, CBstr(u"c"), CBstr(), answer, false); }, u"Empty <ApiKey> is not allowed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), E_INVALIDARG);
    // Reading the description also takes it from the thread, so a message left by one case cannot
    // satisfy the next.
    EXPECT_EQ(LastErrorDescription(), c.message);
  }
  EXPECT_TRUE(loginRequests.empty());
  // A refused call stores no login information either.
  EXPECT_EQ(link.Context()->loginInfo.Get(), nullptr);
}

// Follows the items of a login answer into the CLoginInfo held by the context, first for a
// password login and then for a token login that replaces it.
TEST_F(Session, TheLoginAnswerBecomesTheLoginInformation) {
  CBstr answer;
  link.QvapiInitEx(CBstr(u"{}"), answer, &owner);
  loginAnswer = Record({{u"USER_NAME", u"Alice"},
                        {u"IS_SYSTEM", u"y"},
                        {u"ServerCurrentTime", u"2026-01-02 03:04:05"},
                        {u"LOGIN_SESSION_ID", u"sid"},
                        {u"LOGIN_SESSION_KEY", u"skey"},
                        {u"QvParams", u"{PARAM_NAME:limit,PARAM_VALUE:5}"}});
  ASSERT_EQ(link.Login(CBstr(u"http://h"), CBstr(u"alice"), CBstr(u"pw"), answer, false), S_OK);
  // The caller also gets the server's answer text unchanged.
  EXPECT_EQ(answer.Str(), loginAnswer.Str());
  const CLoginInfo* login = link.Context()->loginInfo.Get().get();
  ASSERT_NE(login, nullptr);
  // This refers to the object the context holds now. The token login below installs another one,
  // so the later checks fetch it from the context again.
  CLoginInfo& info = *link.Context()->loginInfo.Get();
  EXPECT_EQ(info.UserName().Str(), u"Alice");  // as the server knows it
  EXPECT_EQ(info.Password().Str(), u"pw");     // as given, not scrambled
  EXPECT_EQ(info.ServerUrl().Str(), u"http://h");
  // IS_SYSTEM came as a lower-case "y" and still counts as yes; the "N" further down gives kind 0.
  EXPECT_EQ(info.UserKind(), kSystemUserKind);
  EXPECT_EQ(info.LoginSessionId().Str(), u"sid");
  EXPECT_EQ(info.LoginSessionKey().Str(), u"skey");
  CBstr limit;
  // The parameter arrived as "limit" and is found as "LIMIT".
  EXPECT_TRUE(info.FindParam(CBstr(u"LIMIT"), limit));
  EXPECT_EQ(limit.Str(), u"5");
  // The time is kept as an automation date, in days since 30 December 1899. 2 January 2026 is day
  // 46024, and 03:04:05 is 11045 of 86400 seconds, about 0.128. The tolerance of 0.001 day is some
  // 86 seconds.
  EXPECT_NEAR(info.ServerTime(), 46024.128, 0.001);

  // Token logins keep no password.
  loginAnswer = Record({{u"USER_NAME", u"bob"}, {u"IS_SYSTEM", u"N"}});
  ASSERT_EQ(link.LoginWithToken(CBstr(u"http://h"), CBstr(u"tok")), S_OK);
  EXPECT_EQ(link.Context()->loginInfo.Get()->UserName().Str(), u"bob");
  EXPECT_EQ(link.Context()->loginInfo.Get()->Password().Str(), u"");
  EXPECT_EQ(link.Context()->loginInfo.Get()->UserKind(), 0);
}

// The server call itself succeeds here; it is the ZEPH_VERSION_ERROR item in its answer that turns
// the login into a failure. The earlier login must stay in force as if the second had not been
// tried.
TEST_F(Session, AVersionVerdictFailsTheLoginAndKeepsThePreviousOne) {
  LogIn(link, u"alice", u"http://h/qcbin");
  int logouts = 0;
  QV_FAKE_SERVER_ON(fake, Logout, [&] {
    ++logouts;
    return E_UNEXPECTED;  // refused or not, the session is over
  });
  // Kept as a bare address for comparison, so that the check below proves the same object is still
  // installed and not an equal copy.
  const CLoginInfo* previous = link.Context()->loginInfo.Get().get();
  // Present with an empty value is enough.
  loginAnswer = Record({{u"ZEPH_VERSION_ERROR", u""}, {u"SITE_VERSION", u"11.0"}, {u"SITE_BUILD_NUMBER", u"99"},
                        {u"USER_NAME", u"bob"}});
  // Filled beforehand to show that a refused login does not write to the out parameter.
  CBstr answer(u"untouched");
  EXPECT_EQ(link.Login(CBstr(u"http://h/qcbin"), CBstr(u"bob"), CBstr(u"pw"), answer, false), kVersionNotCompatible);
  EXPECT_EQ(LastErrorDescription(),
            u"The Zeph version is not compatible with the current version of the Orvalinth server: http://h/qcbin.\n"
            u"Zeph version: 12.53, Zeph build number: 4711. Server version: 11.0, server build number: 99.");
  EXPECT_EQ(answer.Str(), u"untouched");
  // The refused login's session is ended on the link.
  EXPECT_EQ(logouts, 1);
  EXPECT_EQ(link.Context()->loginInfo.Get().get(), previous);
  EXPECT_EQ(link.Context()->loginInfo.Get()->UserName().Str(), u"alice");
}

// Walks through three points of failure in the order a login meets them: no API session, no client
// version from the owner, and an error from the server. The first two come back as result codes,
// the third as a ComError.
TEST_F(Session, LoginFailuresOnTheWay) {
  CBstr answer;
  // Before the API session there is nothing to log in to.
  EXPECT_EQ(link.Login(CBstr(u"http://h"), CBstr(u"alice"), CBstr(u"pw"), answer, false),
            static_cast<HRESULT>(0x800403E9));

  link.QvapiInitEx(CBstr(u"{}"), answer, &owner);
  owner.versionResult = E_ACCESSDENIED;
  // The owner's own error code reaches the caller unchanged.
  EXPECT_EQ(link.Login(CBstr(u"http://h"), CBstr(u"alice"), CBstr(u"pw"), answer, false), E_ACCESSDENIED);
  EXPECT_TRUE(loginRequests.empty());  // nothing sent without the version

  owner.versionResult = S_OK;
  // Replaces the fixture's handler, so this request is not added to loginRequests.
  QV_FAKE_SERVER_ON(fake, Login, [](BSTR, BSTR*) { return static_cast<HRESULT>(0x80040435); });
  try {
    link.Login(CBstr(u"http://h"), CBstr(u"alice"), CBstr(u"pw"), answer, false);
    ADD_FAILURE() << "no exception";
  } catch (const qv::ComError& e) {
    EXPECT_EQ(e.Error(), static_cast<HRESULT>(0x80040435));
  }
  // The exception leaves the context without login information.
  EXPECT_EQ(link.Context()->loginInfo.Get(), nullptr);
}

}  // namespace
}  // namespace qv::testing
