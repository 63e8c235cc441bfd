// Generic calls, settings, the cookie road, the session cookie, mail,
// password change and run purge of QvConnection, end to end against the
// loopback gateway.
#include <string>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/automation/oledate.h"
#include "platform/crypto/base64.h"
#include "platform/text/utf.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/gateway/lib/forward_proxy.h"

namespace qv::testing {
namespace {

using gateway::Answer;
using gateway::GatewayRequest;

// Runs a real QvConnection against the loopback gateway and checks both ends: the HRESULT, error
// text and output the caller gets, and the requests that reached the server. Most tests prepare
// the gateway's answers, bind a connection without logging in, call one or more members and then
// read the gateway's log. The log gathers requests from every step, so tests that count calls
// clear it after binding. Took() picks up the error text right after a failing call, before
// another call can replace it.
std::string Narrow(std::u16string_view text) { return qv::text::Utf16ToUtf8(text); }

class ConnectionServices : public ConnectionSession {
 protected:
  // The server functions called since the log was last cleared.
  std::vector<std::u16string> Functions() {
    std::vector<std::u16string> names;
    // Requests that did not decode to a server call have no function name and are left out.
    for (const GatewayRequest& r : gateway_.Log().Requests())
      if (r.call) names.push_back(r.call->function);
    return names;
  }
};

TEST_F(ConnectionServices, TheChangeTimeRequestNeedsNoProjectAndLeavesTheGuardAsItWas) {
  CComPtr<IQvConnection13> connection = Bound();
  ASSERT_TRUE(connection);
  gateway_.Serve(u"GetLastChangeTimeRequest", Answer().Text(u"2024-03-01 10:00:00"));
  // Drops the requests made by binding, so that Functions() lists only what the generic calls
  // below send.
  gateway_.Log().Clear();

  Bstr out;
  ASSERT_EQ(connection->GenericOneParamCall(Bstr(u"GetLastChangeTimeRequest"), Bstr(u"{}"), out.Out()), S_OK);
  EXPECT_EQ(out.Text(), u"2024-03-01 10:00:00");
  EXPECT_EQ(Functions(), std::vector<std::u16string>{u"GetLastChangeTimeRequest"});

  // The name is compared exactly; any other request needs a project.
  for (const char16_t* name : {u"getlastchangetimerequest", u"GetServerTime"}) {
    // Out() frees the previous text and leaves null before the call, so the null check below shows
    // that a refused call stored nothing. ProductError(1021) is 0x80040000 + 0x3FD, or 0x800403FD.
    const Failure failure = Took(connection->GenericOneParamCall(Bstr(name), Bstr(u""), out.Out()));
    EXPECT_EQ(failure.hr, ProductError(1021)) << Narrow(name);
    EXPECT_EQ(failure.description, u"Project is not connected.") << Narrow(name);
    EXPECT_TRUE(out.IsNull());
  }

  // A failing change-time request still puts the guard back.
  gateway_.Serve(u"GetLastChangeTimeRequest", Answer::Error(static_cast<long long>(ProductError(1002)), u"busy"));
  // The code travels as a signed number, here -2147220502 for 0x800403EA, and must arrive as the
  // same HRESULT.
  EXPECT_EQ(Took(connection->GenericOneParamCall(Bstr(u"GetLastChangeTimeRequest"), Bstr(u""), out.Out())).hr,
            ProductError(1002));
  // If the failure above had left the project check lifted, this request would go out to the
  // gateway instead of being refused with 1021.
  EXPECT_EQ(Took(connection->GenericOneParamCall(Bstr(u"GetServerTime"), Bstr(u""), out.Out())).hr,
            ProductError(1021));
  // Of the five calls so far only the two change-time requests reached the gateway; the three
  // refused ones were stopped on the client's side.
  EXPECT_EQ(Functions(), (std::vector<std::u16string>{u"GetLastChangeTimeRequest", u"GetLastChangeTimeRequest"}));
  // No project is open, yet the result is not 1021: the output pointer is checked before the
  // project.
  EXPECT_EQ(connection->GenericOneParamCall(Bstr(u"X"), Bstr(u""), nullptr), E_POINTER);
}

TEST_F(ConnectionServices, SettingsLookups) {
  // Has to come before Bound(), because the settings are part of what the session opening answers.
  ServeServerSettings({{u"BRAND", u"Acme"}});
  CComPtr<IQvConnection13> connection = Bound();
  ASSERT_TRUE(connection);
  Bstr value;
  ASSERT_EQ(connection->GetServerSetting(Bstr(u"BRAND"), value.Out()), S_OK);
  EXPECT_EQ(value.Text(), u"Acme");
  // An unknown name is not an error: it gives S_OK and an allocated empty text, never null. Names
  // are case-sensitive, so "brand" does not find "BRAND".
  for (const char16_t* name : {u"NO_SUCH_SETTING", u"brand"}) {
    ASSERT_EQ(connection->GetServerSetting(Bstr(name), value.Out()), S_OK);
    EXPECT_FALSE(value.IsNull());
    EXPECT_EQ(value.Text(), u"");
  }
  CComPtr<IList> extensions;
  EXPECT_EQ(Took(connection->GetExtensions(0, &extensions)).hr, ProductError(1021));
}

TEST_F(ConnectionServices, ProxyCredentialsSetBeforeBindingReachTheNewLink) {
  gateway::ProxyOptions options;
  options.auth.scheme = gateway::AuthScheme::kBasic;
  options.auth.user = "proxy-user";
  options.auth.password = "proxy-Pa55";
  gateway::ForwardProxy proxy(options);

  CComPtr<IQvConnection13> connection = NewConnection();
  ASSERT_TRUE(connection);
  gateway_.Log().Clear();
  ASSERT_EQ(connection->SetProxyCredentials(Bstr(u"127.0.0.1"), proxy.Port(), Bstr(u"proxy-user"),
                                            Bstr(u"proxy-Pa55")),
            S_OK);
  // Storing the credentials causes no traffic, neither to the proxy nor to the gateway; they are
  // first used when the connection is bound.
  EXPECT_TRUE(proxy.Log().empty());
  EXPECT_EQ(gateway_.Log().Size(), 0u);

  ASSERT_EQ(connection->InitConnectionEx(Bstr(ServerUrl())), S_OK);
  // The proxy challenges the first request; the answer to the challenge
  // carries the stored credentials and is passed on.
  const std::vector<gateway::ProxyLogEntry> seen = proxy.Log();
  ASSERT_FALSE(seen.empty());
  // The length 21 is 10 for the user, 1 for the colon and 10 for the password; it leaves out the
  // literal's closing zero, which would change the encoded text.
  const std::string expected = "Basic " + qv::crypto::Base64Encode(std::span<const std::uint8_t>(
                                              reinterpret_cast<const std::uint8_t*>("proxy-user:proxy-Pa55"), 21));
  EXPECT_EQ(seen.back().status, 0);
  EXPECT_EQ(seen.back().proxyAuthorization, expected);
  EXPECT_GT(gateway_.Log().Size(), 0u);
}

TEST_F(ConnectionServices, TheCookieRoadNeedsAServerAndCookies) {
  CComPtr<IQvConnection13> connection = NewConnection();
  ASSERT_TRUE(connection);
  gateway_.Log().Clear();
  // Each case spoils one argument and keeps the other usable, so the message shows which check
  // fired. A null server here is only a mark for the loop to put in the gateway's real address.
  const struct {
    const char16_t* server;
    const char16_t* cookies;
    const char16_t* message;
  } empty[] = {{u"", u"SSO=abc", u"Server name can't null or empty"}, {nullptr, u"", u"Cookies can't null or empty"}};
  for (const auto& c : empty) {
    const Failure failure =
        Took(connection->InitConnectionWithCookies(Bstr(c.server ? c.server : ServerUrl()), Bstr(c.cookies)));
    EXPECT_EQ(failure.hr, E_INVALIDARG);
    EXPECT_EQ(failure.description, c.message);
  }
  EXPECT_EQ(gateway_.Log().Size(), 0u);
  // Starts as true, so the getter has to write false for the check to pass.
  VARIANT_BOOL state = VARIANT_TRUE;
  connection->get_Connected(&state);
  EXPECT_EQ(state, VARIANT_FALSE);
}

TEST_F(ConnectionServices, FlagsReadAsTypeLibraryBooleans) {
  ServeServerSettings({{u"IS_LOCAL_USER_PWD_CHANGE_ENABLED", u"Y"}, {u"IS_SSPR_ENABLED", u"Y"}});
  CComPtr<IQvConnection13> connection = Bound();
  ASSERT_TRUE(connection);
  CComPtr<IQvConnection_Internal> internal;
  ASSERT_EQ(connection.QueryInterface(&internal), S_OK);
  SHORT flag = 0;
  ASSERT_EQ(internal->IsLocalPasswordChangable(&flag), S_OK);
  // VARIANT_TRUE is -1, so a getter that stored a plain 1 would fail here.
  EXPECT_EQ(flag, VARIANT_TRUE);
  ASSERT_EQ(internal->IsSingleSignOutEnabled(&flag), S_OK);
  // No setting was served for this flag, and the variable still holds true from the call before,
  // so the getter must write false itself.
  EXPECT_EQ(flag, VARIANT_FALSE);
  CComPtr<ISelfServicePasswordReset> reset;
  ASSERT_EQ(connection.QueryInterface(&reset), S_OK);
  VARIANT_BOOL enabled = VARIANT_FALSE;
  ASSERT_EQ(reset->IsSSPREnabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  EXPECT_EQ(reset->IsSSPREnabled(nullptr), E_POINTER);
  EXPECT_EQ(internal->IsLocalPasswordChangable(nullptr), E_POINTER);
  EXPECT_EQ(internal->IsSingleSignOutEnabled(nullptr), E_POINTER);
}

TEST_F(ConnectionServices, PasswordResetWorksBeforeAnyLogin) {
  CComPtr<IQvConnection13> connection = Bound();
  ASSERT_TRUE(connection);
  CComPtr<ISelfServicePasswordReset> reset;
  ASSERT_EQ(connection.QueryInterface(&reset), S_OK);
  gateway_.Serve(u"SSPRSendMail", Answer());
  gateway_.Serve(u"SSPRChangePassword", Answer());
  gateway_.Log().Clear();
  ASSERT_EQ(reset->SSPRSendMail(Bstr(u"alice")), S_OK);
  ASSERT_EQ(reset->SSPRChangePassword(Bstr(u"n3w-Secret"), Bstr(u"c1ph"), Bstr(u"alice")), S_OK);
  const std::vector<gateway::Call> mails = CallsOf(u"SSPRSendMail");
  // Stops the test here if the count is wrong, since the next line indexes the first call.
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(ItemOf(mails[0].TextInput(0), u"USER_NAME"), u"alice");
  const std::vector<gateway::Call> changes = CallsOf(u"SSPRChangePassword");
  ASSERT_EQ(changes.size(), 1u);
  const std::u16string record = changes[0].TextInput(0);
  EXPECT_EQ(ItemOf(record, u"SSPR_CIPHER"), u"c1ph");
  // Only the 10-character prefix is compared, not the text after it. ItemOf() gives an empty
  // string for a record it cannot read, and substr(0, 10) of that is empty too, so the check fails
  // without throwing.
  EXPECT_EQ(ItemOf(record, u"US_PASSWORD").substr(0, 10), u"OBFUSCATED");
  // Searches the whole record, so the plain password may not turn up under another item either.
  EXPECT_EQ(record.find(u"n3w-Secret"), std::u16string::npos);

  gateway_.Serve(u"SSPRSendMail", Answer::Error(static_cast<long long>(ProductError(1004)), u"unknown user"));
  // The same member that succeeded above now fails, and both the server's code and its text must
  // reach the caller.
  const Failure failure = Took(reset->SSPRSendMail(Bstr(u"nobody")));
  EXPECT_EQ(failure.hr, ProductError(1004));
  EXPECT_EQ(failure.description, u"unknown user");
}

}  // namespace
}  // namespace qv::testing
