// A whole session with every debug log on (the transport's log and the
// client's trace): logins by password and by API key, a project opened,
// tokens asked for, cookies set by the server, calls that fail, a login
// answer whose signature does not match, logout and release. None of the
// session's password, API-key secret, tokens or cookies may show in any
// log line or error text; each is searched as it is (none of them holds a
// character that a log would escape).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/core/connection/connection.h"
#include "client/core/errors/log_queue.h"
#include "client/core/module/module_settings.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/errors/errorinfo.h"
#include "platform/text/utf.h"
#include "tests/gateway/sample_project/sample_project.h"
#include "tests/shared/temp_folder.h"
#include "tests/client/support/transport_gateway.h"

namespace {

using qv::gateway::Answer;
using qv::gateway::GatewayRequest;

// The transport library reads its log switches when it first logs: they
// are set before anything runs.
TempFolder& LogFolder() {
  static TempFolder folder;
  return folder;
}
[[maybe_unused]] const bool kLogsOn = [] {
  setenv("VUVAZAD_LOG_MASK", "ALL", 1);
  setenv("VUVAZAD_LOG_PATH", LogFolder().path().c_str(), 1);
  return true;
}();

constexpr char16_t kApiClient[] = u"apikey-tester";
constexpr char16_t kApiSecret[] = u"apisecret-5e1f0a77";
constexpr char16_t kApiToken[] = u"apitoken-93c2d4e1";
constexpr char16_t kApiCookie[] = u"cookieval-7d21b9f4";
constexpr char16_t kIssuedToken[] = u"issued-tok-0b4e6c3a";
constexpr char16_t kSignedAwayToken[] = u"sigtok-a84c1e05";
constexpr char16_t kWrongPassword[] = u"wrongpw-c5d8e2f1";

std::u16string Take(BSTR text) {
  std::u16string result(qv::BstrView(text));
  SysFreeString(text);
  return result;
}

class SessionSecrets : public qv::testing::TransportGateway {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kLogsOn);
    ASSERT_NO_FATAL_FAILURE(LoadTransport());
    // The client's trace, everything, into a queue the test reads.
    g_pLogMQ.store(&trace_);
  }
  void TearDown() override {
    g_pLogMQ.store(nullptr);
    CoUninitialize();
  }

  CComPtr<IQvConnection13> Bound() {
    CComObject<CQvConnection>* object = nullptr;
    EXPECT_EQ(CComObject<CQvConnection>::CreateInstance(&object), S_OK);
    CComPtr<IQvConnection13> connection(object);
    BSTR server = qv::AllocBstr(qv::text::Utf8ToUtf16(gateway_.BaseUrl()));
    EXPECT_EQ(connection->InitConnectionEx(server), S_OK);
    SysFreeString(server);
    return connection;
  }
  HRESULT Login(IQvConnection13* connection, std::u16string_view user, std::u16string_view password) {
    BSTR u = qv::AllocBstr(user);
    BSTR p = qv::AllocBstr(password);
    const HRESULT hr = connection->Login(u, p);
    SysFreeString(u);
    SysFreeString(p);
    Keep(hr);
    return hr;
  }
  // The description of a failure, kept for the search.
  void Keep(HRESULT hr) {
    if (SUCCEEDED(hr)) return;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return;
    BSTR description = nullptr;
    info->GetDescription(&description);
    info->Release();
    errors_.push_back(qv::text::Utf16ToUtf8(Take(description)));
  }
  // What every log and error text holds.
  std::string Everything() {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(LogFolder().path())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::u16string trace;
    trace_.TakeBatch(trace, 1u << 20);
    traceText_ += qv::text::Utf16ToUtf8(trace);
    all += traceText_;
    for (const std::string& error : errors_) all += error + "\n";
    return all;
  }

  // The API-key road: the server knows one client, issues a token and sets
  // a cookie with its answer.
  void ServeApiKeyLogin() {
    gateway_.Handle(u"Login", [](const GatewayRequest& r) -> qv::gateway::Reply {
      const std::u16string record = r.call->TextInput(0);
      if (record.find(kApiClient) == std::u16string::npos)
        return Answer::Error(static_cast<std::int32_t>(0x80040000u + 1004), u"refused");
      qv::gateway::Exchange exchange = Answer()
                                           .Text(u"{USER_NAME: tester}")
                                           .Int(77)
                                           .Text(kApiToken)
                                           .Int(60000)
                                           .Int(3600000)
                                           .ToExchange();
      exchange.Header("Set-Cookie", "QVSESSION=" + qv::text::Utf16ToUtf8(kApiCookie) + "; Path=/; HttpOnly");
      return exchange;
    });
  }

  CLogMQ trace_{CLogMQ::kEverything};
  std::string traceText_;
  std::vector<std::string> errors_;
};

TEST_F(SessionSecrets, NoLogOrErrorShowsThem) {
  const std::string key(qv::core::ModuleSettings::kDefaultObfuscationKey);
  qv::gateway::SampleProject server(gateway_, key);

  // By API key, then logout and release.
  ServeApiKeyLogin();
  gateway_.Serve(u"GetSessionToken", Answer().Text(kIssuedToken));
  gateway_.Serve(u"CreateKembricToken", Answer().Text(kIssuedToken));
  gateway_.Serve(u"Logout", Answer());
  {
    CComPtr<IQvConnection13> connection = Bound();
    ASSERT_EQ(Login(connection.get(), kApiClient, kApiSecret), S_OK);
    Keep(connection->Logout());
    Keep(connection->ReleaseConnection());
  }

  // By password, after a wrong one, with a project opened and tokens
  // asked for.
  qv::gateway::SampleProject project(gateway_, key);  // its own login again
  const qv::gateway::SampleAccount account = qv::gateway::SampleProject::Account();
  {
    CComPtr<IQvConnection13> connection = Bound();
    EXPECT_TRUE(FAILED(Login(connection.get(), account.user, kWrongPassword)));
    ASSERT_EQ(Login(connection.get(), account.user, account.password), S_OK);
    BSTR domain = qv::AllocBstr(qv::gateway::SampleProject::kDomain);
    BSTR name = qv::AllocBstr(qv::gateway::SampleProject::kProject);
    const HRESULT connected = connection->Connect(domain, name);
    SysFreeString(domain);
    SysFreeString(name);
    Keep(connected);
    EXPECT_EQ(connected, S_OK);
    BSTR token = nullptr;
    ASSERT_EQ(connection->get_SessionToken(&token), S_OK);
    EXPECT_EQ(Take(token), kIssuedToken);
    ASSERT_EQ(connection->get_AuthenticationToken(&token), S_OK);
    EXPECT_EQ(Take(token), kIssuedToken);
    BSTR cookie = nullptr;
    if (connection->get_ApplicativeSessionCookie(&cookie) == S_OK) SysFreeString(cookie);
    Keep(connection->DisconnectProject());
    Keep(connection->Logout());
    Keep(connection->ReleaseConnection());
  }

  // A login answer whose signature does not match (a proxy that rewrote
  // it, or a signature setting of another server).
  {
    qv::gateway::Exchange exchange =
        Answer().Text(u"{USER_NAME: alice}").Int(12).Text(kSignedAwayToken).Int(60000).Int(0).ToExchange();
    exchange.signature = qv::gateway::SignatureMode::kWrong;
    gateway_.Serve(u"Login", exchange);
    CComPtr<IQvConnection13> connection = Bound();
    EXPECT_TRUE(FAILED(Login(connection.get(), account.user, account.password)));
    Keep(connection->ReleaseConnection());
  }

  const std::string all = Everything();
  ASSERT_NE(all.find("Login"), std::string::npos) << "the transport's log was not written";
  ASSERT_NE(traceText_.find("CQvConnection"), std::string::npos) << "the trace was not written";
  ASSERT_GE(errors_.size(), 2u);

  std::vector<std::u16string> secrets = {account.password, kWrongPassword, kApiSecret, kApiToken,
                                         kApiCookie,       kIssuedToken,   kSignedAwayToken};
  // The tokens of the sample's sessions, and the passwords as the client
  // scrambled them for the wire.
  for (int session = 1001; session < 1010; ++session)
    secrets.push_back(u"sample-token-" + qv::text::Utf8ToUtf16(std::to_string(session)));
  secrets.push_back(u"sample-key");
  for (const GatewayRequest& request : Requests()) {
    if (!request.call || request.call->function != u"Login") continue;
    const std::u16string record = request.call->TextInput(0);
    const std::size_t at = record.find(u"OBFUSCATED");
    if (at != std::u16string::npos) secrets.push_back(record.substr(at, record.find_first_of(u"\",\r\n}", at) - at));
  }
  for (const std::u16string& secret : secrets) {
    const std::string text = qv::text::Utf16ToUtf8(secret);
    const std::size_t at = all.find(text);
    EXPECT_EQ(at, std::string::npos) << text << " shows in: "
                                     << all.substr(at == std::string::npos ? 0 : (at > 200 ? at - 200 : 0), 400);
  }
}

}  // namespace
