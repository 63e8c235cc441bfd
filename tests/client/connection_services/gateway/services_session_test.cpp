// The members of QvConnection that need a logged-in session or an open
// project, end to end against the loopback gateway.
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/automation/oledate.h"
#include "platform/com/dispatch_driver.h"
#include "platform/crypto/base64.h"
#include "platform/text/utf.h"
#include "tests/client/connection_login/session_fixture.h"
#include "tests/gateway/customization/permission_sections.h"
#include "tests/gateway/lib/forward_proxy.h"

namespace qv::testing {
namespace {

using gateway::Answer;
using gateway::GatewayRequest;

// Adds nothing to ConnectionSession; the empty subclass gives these tests a suite name of their
// own. The helpers and the gateway_ and project_ members they use are inherited. GoogleTest builds
// a new fixture object for each test, so handlers set on gateway_ in one test have to be set again
// in another that needs them.
class OpenSessionServices : public ConnectionSession {};

TEST_F(OpenSessionServices, GenericCallsOfAnOpenProjectPassTheirTexts) {
  CComPtr<IQvConnection13> connection = Opened();
  ASSERT_TRUE(connection);
  // The handler puts a prefix on the first text input it receives. Finding "echo:{A:1}" in the
  // result therefore shows three things: the first argument chose the server function, the second
  // arrived as its input unchanged, and the answer's text came back through the out parameter.
  gateway_.Handle(u"EchoRequest", [](const GatewayRequest& r) -> gateway::Reply {
    return Answer().Text(u"echo:" + r.call->TextInput(0));
  });
  Bstr out;
  ASSERT_EQ(connection->GenericOneParamCall(Bstr(u"EchoRequest"), Bstr(u"{A:1}"), out.Out()), S_OK);
  EXPECT_EQ(out.Text(), u"echo:{A:1}");
}

TEST_F(OpenSessionServices, ExtensionModesOtherThanAllOrEnabledAreRefused) {
  CComPtr<IQvConnection13> connection = Opened();
  ASSERT_TRUE(connection);
  CComPtr<IList> extensions;
  // One value above and one below the accepted modes, so both ends of the range are covered. Mode
  // 1 is accepted further down. A refusal has to leave the out pointer null as well as return the
  // code and its description.
  for (const LONG mode : {2, -1}) {
    const Failure failure = Took(connection->GetExtensions(mode, &extensions));
    EXPECT_EQ(failure.hr, static_cast<HRESULT>(0x800413F1)) << mode;
    EXPECT_EQ(failure.description, u"The parameter value is not in the predefined value set.") << mode;
    EXPECT_FALSE(extensions);
  }
}

// The project's extensions name their modules by number; the shipped
// module answers them from the project's customization, with the names
// of the "Modules" section the server keeps (loaded from the server, or
// from the customization cache a run before kept under the same digest).
TEST_F(OpenSessionServices, AnExtensionsModulesAreTheCustomizationsModules) {
  // The section lists module 4 before module 6, while the extension below names them as "6,4". The
  // two orders differ on purpose, so that the final comparison shows which one the Modules list
  // follows.
  project_.Customization().SetSection(
      u"Modules", u"md-1",
      gateway::ModulesData({{{u"MD_ID", u"4"}, {u"MD_NAME", u"Defects"}, {u"MD_GUID", u"{M4}"}, {u"MD_VISIBLE", u"8"}},
                            {{u"MD_ID", u"6"}, {u"MD_NAME", u"Releases"}, {u"MD_VISIBLE", u"8"}}}));
  project_.SetEnabledExtensions(
      u"{EXTENSION_NAME:Triage,EXTENSION_REPOSITORY_ROOT:triage,EXTENSION_MODULE_IDS:\"6,4\"}");
  CComPtr<IQvConnection13> connection = Opened();
  ASSERT_TRUE(connection);
  CComPtr<IList> extensions;
  ASSERT_EQ(connection->GetExtensions(1, &extensions), S_OK);
  ASSERT_TRUE(extensions);
  LONG count = 0;
  ASSERT_EQ(extensions->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1);
  // Read late-bound, as a script reads them.
  const auto property = [](IDispatch* object, std::u16string_view name, std::span<const VARIANT> index = {}) {
    // VariantInit has to come first, because the value starts as raw stack memory. The check
    // inside is an EXPECT since GoogleTest's ASSERT macros can't be used in a function that
    // returns a value. The caller owns the returned VARIANT and clears it when it holds a string
    // or an object.
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(qv::com::GetProperty(object, name, &value, index), S_OK) << qv::text::Utf16ToUtf8(name);
    return value;
  };
  VARIANT extension;
  VariantInit(&extension);
  ASSERT_EQ(extensions->get_Item(1, &extension), S_OK);
  ASSERT_EQ(extension.vt, VT_DISPATCH);
  VARIANT name = property(extension.pdispVal, u"Name");
  // BstrView only looks at the string inside the VARIANT, so the comparison has to be made before
  // VariantClear frees it.
  EXPECT_EQ(qv::BstrView(name.bstrVal), u"Triage");
  VariantClear(&name);
  VARIANT modules = property(extension.pdispVal, u"Modules");
  ASSERT_EQ(modules.vt, VT_DISPATCH);
  std::vector<std::pair<LONG, std::u16string>> seen;
  VARIANT countOf = property(modules.pdispVal, u"Count");
  // Items are counted from 1. Testing the type in the loop condition keeps lVal from being read
  // when Count isn't a VT_I4; the loop then runs zero times, seen stays empty, and the comparison
  // after it fails.
  for (LONG i = 1; countOf.vt == VT_I4 && i <= countOf.lVal; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    VARIANT module = property(modules.pdispVal, u"Item", std::span<const VARIANT>(&index, 1));
    // Records a failure and goes on with the next index, so one bad item doesn't hide the state of
    // the others. Without this check the property reads below would go through a null or
    // meaningless pointer.
    if (module.vt != VT_DISPATCH || !module.pdispVal) {
      ADD_FAILURE() << "no module object at " << i;
      VariantClear(&module);
      continue;
    }
    VARIANT id = property(module.pdispVal, u"ID");
    VARIANT moduleName = property(module.pdispVal, u"Name");
    // The type is checked before each union member is read. A wrong type is stored as -1 or an
    // empty name, which shows up in the comparison at the end. The text is copied into a
    // std::u16string here, so clearing moduleName afterwards doesn't affect seen.
    seen.emplace_back(id.vt == VT_I4 ? id.lVal : -1,
                      moduleName.vt == VT_BSTR ? std::u16string(qv::BstrView(moduleName.bstrVal)) : u"");
    VariantClear(&moduleName);
    VariantClear(&module);
  }
  // Releases (6) comes before Defects (4), so the order is that of the extension's own id list
  // "6,4" and not that of the customization section. The names come from the section, since the
  // extension record carries numbers only.
  EXPECT_EQ(seen, (std::vector<std::pair<LONG, std::u16string>>{{6, u"Releases"}, {4, u"Defects"}}));
  VariantClear(&modules);
  VariantClear(&extension);
}

TEST_F(OpenSessionServices, TheCookieRoadLogsInUnderTheCookiesUserOnce) {
  // With this setting on, a plain user and password login is refused, as the end of the test
  // shows. The cookie login has to get through in spite of it.
  ServeServerSettings({{u"ZEPH_ACCESS_APIKEY_ONLY", u"Y"}});
  gateway_.Handle(u"Login", [](const GatewayRequest& r) -> gateway::Reply {
    // The fake server logs in only a request whose Cookie header holds the given cookie. A success
    // from InitConnectionWithCookies thus also proves that the cookie was sent as a header along
    // with the Login call.
    if (r.Header("Cookie").find("SSO=abc") == std::string::npos)
      return Answer::Error(static_cast<long long>(ProductError(1004)), u"no cookie");
    return Answer().Text(u"{USER_NAME: alice, LOGIN_SESSION_ID: 31}").Int(31).Text(u"token-31").Int(60000).Int(0);
  });
  CComPtr<IQvConnection13> connection = NewConnection();
  ASSERT_TRUE(connection);
  VARIANT_BOOL state = VARIANT_FALSE;
  ASSERT_EQ(connection->InitConnectionWithCookies(Bstr(ServerUrl()), Bstr(u"SSO=abc")), S_OK);
  const std::vector<gateway::Call> logins = CallsOf(u"Login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(ItemOf(logins[0].TextInput(0), u"USER_NAME"), u"PVO DBR Nxisg");
  EXPECT_EQ(connection->get_LoggedIn(&state), S_OK);
  EXPECT_EQ(state, VARIANT_TRUE);

  // The exemption from the API-key rule ended with the cookie's login.
  EXPECT_EQ(Took(connection->Login(Bstr(u"alice"), Bstr(u"pw"))).hr, static_cast<HRESULT>(0x800451D7));
  // The count is still 1, so the refused login was stopped in the client and no second Login
  // request reached the gateway.
  EXPECT_EQ(CallsOf(u"Login").size(), 1u);
}

TEST_F(OpenSessionServices, TheSessionCookieCarriesTheLoginSession) {
  CComPtr<IQvConnection13> connection = LoggedIn();
  ASSERT_TRUE(connection);
  Bstr cookie;
  // Being logged in isn't enough for a session cookie. Until a project is connected the getter
  // returns S_FALSE with a null string, and the session id reads -1. S_FALSE passes a SUCCEEDED
  // check, so callers have to look at the string or the exact code.
  EXPECT_EQ(connection->get_ApplicativeSessionCookie(cookie.Out()), S_FALSE);
  EXPECT_TRUE(cookie.IsNull());
  LONG id = 0;
  ASSERT_EQ(connection->get_LoginSessionId(&id), S_OK);
  EXPECT_EQ(id, -1);

  ASSERT_EQ(connection->Connect(Bstr(gateway::SampleProject::kDomain), Bstr(gateway::SampleProject::kProject)), S_OK);
  ASSERT_EQ(connection->get_ApplicativeSessionCookie(cookie.Out()), S_OK);
  // The cookie's text is Base64 around an XML document. The test looks only for the element names,
  // so their order and values are left open here.
  const qv::crypto::Base64DecodeResult decoded = qv::crypto::Base64Decode(cookie.Text());
  ASSERT_TRUE(decoded.ok);
  const std::string xml(decoded.bytes.begin(), decoded.bytes.end());
  EXPECT_NE(xml.find("<NBApplicativeSessionCookie>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<LOGIN_SESSION_ID>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<LOGIN_SESSION_KEY>"), std::string::npos) << xml;
  EXPECT_EQ(connection->get_ApplicativeSessionCookie(nullptr), E_POINTER);
}

TEST_F(OpenSessionServices, MailAndPasswordChange) {
  CComPtr<IQvConnection13> connection = Opened();
  ASSERT_TRUE(connection);
  gateway_.Serve(u"SendMail", Answer().Int(0));
  // Opening the project has already put requests in the log. Clearing it lets the checks below
  // count only what this call sends.
  gateway_.Log().Clear();
  VARIANT none;
  VariantInit(&none);
  ASSERT_EQ(connection->SendMail(Bstr(u"bob"), Bstr(u""), Bstr(u"Run 12"), Bstr(u"failed"), none, Bstr(u"HTML")),
            S_OK);
  const std::vector<gateway::Call> mails = CallsOf(u"SendMail");
  ASSERT_EQ(mails.size(), 1u);
  const std::u16string record = mails[0].TextInput(0);
  // The second argument was passed empty, and the record still names a sender: the user of the
  // logged-in account. In the copy form below a sender is given, and FROM carries that name
  // instead.
  EXPECT_EQ(ItemOf(record, u"FROM"), gateway::SampleProject::Account().user);
  EXPECT_EQ(ItemOf(record, u"TO"), u"bob");
  EXPECT_EQ(ItemOf(record, u"FORMAT"), u"HTML");

  // The copy form carries its copies and its format the same way.
  CComPtr<IQvConnection_SendMailWithCC> withCc;
  // SendMailWithCC lives on an interface of its own, so it has to be asked for with
  // QueryInterface. The reference that returns is released by the CComPtr.
  ASSERT_EQ(connection->QueryInterface(IID_IQvConnection_SendMailWithCC, reinterpret_cast<void**>(&withCc)), S_OK);
  gateway_.Log().Clear();
  ASSERT_EQ(withCc->SendMailWithCC(Bstr(u"bob"), Bstr(u"carol"), Bstr(u"dave"), Bstr(u"Run 13"), Bstr(u"passed"),
                                   none, Bstr(u"TEXT")),
            S_OK);
  const std::vector<gateway::Call> copies = CallsOf(u"SendMail");
  ASSERT_EQ(copies.size(), 1u);
  const std::u16string copyRecord = copies[0].TextInput(0);
  EXPECT_EQ(ItemOf(copyRecord, u"FROM"), u"dave");
  EXPECT_EQ(ItemOf(copyRecord, u"CC"), u"carol");
  EXPECT_EQ(ItemOf(copyRecord, u"FORMAT"), u"TEXT");

  // A wrong old password is refused before anything is sent when the site
  // does not let users change their password locally.
  gateway_.Log().Clear();
  const Failure failure = Took(connection->ChangePassword(Bstr(u"not-the-password"), Bstr(u"n3w")));
  EXPECT_EQ(failure.hr, static_cast<HRESULT>(0x800403EC));
  EXPECT_EQ(failure.description, u"Wrong password.");
  // The customization's background load may still be asking for its
  // sections; nothing else reaches the server.
  for (const gateway::GatewayRequest& request : gateway_.Log().Requests()) {
    EXPECT_EQ(request.Function(), u"GetProjectCustomizationData");
  }

  // The right old password is checked by the server, which never sees it
  // as typed.
  const std::u16string password = gateway::SampleProject::Account().password;
  // The server is made to answer N even though the password is right. The change then fails with
  // the same code as the local refusal above, but this time after exactly one VerifyPassword call,
  // which shows that the server's answer decides.
  gateway_.Serve(u"VerifyPassword", Answer().Text(u"{IS_VALID_PASSWORD: N}"));
  EXPECT_EQ(Took(connection->ChangePassword(Bstr(password), Bstr(u"n3w"))).hr, static_cast<HRESULT>(0x800403EC));
  const std::vector<gateway::Call> checks = CallsOf(u"VerifyPassword");
  ASSERT_EQ(checks.size(), 1u);
  const std::u16string sent = ItemOf(checks[0].TextInput(0), u"PASSWORD");
  // The sent item starts with a fixed ten-character marker, which is why ten characters are
  // compared. The next check searches the whole input record, not just this item, for the typed
  // password.
  EXPECT_EQ(sent.substr(0, 10), u"OBFUSCATED");
  EXPECT_EQ(checks[0].TextInput(0).find(password), std::u16string::npos);
}

TEST_F(OpenSessionServices, APurgeIsRefusedWithoutTheRightToDeleteRunSteps) {
  CComPtr<IQvConnection13> connection = Opened();
  ASSERT_TRUE(connection);
  gateway_.Log().Clear();
  // The zero initializer clears the time fields, so the value is midnight on 1 March 2024. The
  // date is a valid one, which leaves the missing right as the reason for the refusal.
  SYSTEMTIME march{};
  march.wYear = 2024;
  march.wMonth = 3;
  march.wDay = 1;
  VARIANT date;
  VariantInit(&date);
  date.vt = VT_DATE;
  SystemTimeToVariantTime(&march, &date.date);
  const Failure failure = Took(connection->PurgeRuns2(Bstr(u"1"), Bstr(u""), 0, date, 5, VARIANT_FALSE));
  EXPECT_EQ(failure.hr, static_cast<HRESULT>(0x8004058E));
  EXPECT_EQ(failure.description, u"You do not have the required permissions to execute this action.");
  // No PurgeRuns request was logged, so the permission is checked in the client before the purge
  // is sent.
  EXPECT_TRUE(CallsOf(u"PurgeRuns").empty());
}

}  // namespace
}  // namespace qv::testing
