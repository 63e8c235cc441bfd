// Requests through the gateway's forward proxy: the static proxy, the
// browser mode from the environment, proxy challenges and tunnels.
#include <gtest/gtest.h>

#include "platform/text/utf.h"
#include "tests/gateway/lib/forward_proxy.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/transport/http/http_fixture.h"
#include "transport/http/winhttp_codes.h"

namespace qv::transport {
namespace {

using gateway::AuthScheme;
using gateway::Exchange;
using gateway::ForwardProxy;
using gateway::Gateway;
using gateway::GatewayOptions;
using gateway::ProxyOptions;
using gateway::TestPki;
using gateway::TlsMode;
using testing::EventRecorder;
using testing::LogCapture;

std::u16string HostPort(const ForwardProxy& proxy) {
  return u"127.0.0.1:" + text::Utf8ToUtf16(std::to_string(proxy.Port()));
}

ProxyOptions BasicProxy(std::string user, std::string password) {
  ProxyOptions options;
  options.auth.scheme = AuthScheme::kBasic;
  options.auth.user = std::move(user);
  options.auth.password = std::move(password);
  return options;
}

class ProxyRequestTest : public testing::HttpFixture {};

TEST_F(ProxyRequestTest, StaticProxyCarriesTheRequest) {
  Gateway gw;
  gw.Serve(u"GetBugValue", Exchange::Final("ok"));
  ForwardProxy proxy;
  struct Case {
    std::u16string list;
    bool viaProxy;
  };
  const Case cases[] = {
      {HostPort(proxy), true},
      {u"http=" + HostPort(proxy) + u";https=127.0.0.1:1", true},
      // Only an https entry: an http request goes direct.
      {u"https=" + HostPort(proxy), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text::Utf16ToUtf8(c.list));
    const std::size_t before = proxy.Log().size();
    TAdvWinHttp http;
    http.SetKeyGetProxy(TKeyGetProxy::BR);
    http.SetProxy(c.list);
    PreparePost(http, gw, u"GetBugValue");
    ASSERT_TRUE(http.Run(20000)) << http.LastError();
    EXPECT_EQ(http.Text(), "<R,2>ok");
    const auto log = proxy.Log();
    EXPECT_EQ(log.size() - before, c.viaProxy ? 1u : 0u);
    if (c.viaProxy) {
      EXPECT_EQ(log.back().target, gw.TreatmentUrl());
    }
  }
}

TEST_F(ProxyRequestTest, ProxyChallengeAsksTheOwnerForCredentials) {
  auto pki = std::make_shared<const TestPki>();
  testing::TempFolder folder;
  const TestPki::Files files = pki->WriteFiles(folder.Path());
  struct Case {
    const char* name;
    TlsMode tls;
  };
  for (const Case& c : {Case{"plain http", TlsMode::kOff}, Case{"tunnel to https", TlsMode::kOn}}) {
    SCOPED_TRACE(c.name);
    testing::ScopedRegistry registry;
    registry.SetWeb(u"TrustedCAFile", text::Utf8ToUtf16(files.caCert));
    GatewayOptions options;
    options.tls = c.tls;
    options.pki = pki;
    Gateway gw(options);
    gw.Serve(u"GetBugValue", Exchange::Final("ok"));
    ForwardProxy proxy(BasicProxy("puser", "ppass"));

    TAdvWinHttp http;
    EventRecorder events(http);
    int asked = 0;
    http.OnNeedProxyAuth = [&](TAdvWinHttp& sender) {
      ++asked;
      sender.SetProxyUserName(u"puser");
      sender.SetProxyPassword(u"ppass");
    };
    http.SetProxy(HostPort(proxy));
    PreparePost(http, gw, u"GetBugValue");
    LogCapture log;
    ASSERT_TRUE(http.Run(20000)) << http.LastError();
    EXPECT_EQ(http.Text(), "<R,2>ok");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(gw.Log().Size(), 1u);
    const auto entries = proxy.Log();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].status, 407);
    EXPECT_EQ(entries[1].proxyAuthorization, gateway::BasicAuthorization("puser", "ppass"));
    EXPECT_EQ(entries[1].tunnel, c.tls == TlsMode::kOn);
    EXPECT_FALSE(log.Contains(u"ppass"));
  }
}

TEST_F(ProxyRequestTest, PlainRequestsShareOneKeptProxyConnection) {
  Gateway gw;
  gw.Serve(u"GetBugValue", Exchange::Final("ok"));
  Exchange chunked = Exchange::Final("by chunks");
  chunked.chunkedTransfer = true;
  gw.Serve(u"GetBugText", chunked);
  ForwardProxy proxy;
  TAdvWinHttp http;
  EventRecorder events(http);
  http.SetProxy(HostPort(proxy));
  for (const char16_t* function : {u"GetBugValue", u"GetBugText", u"GetBugValue"}) {
    PreparePost(http, gw, function);
    ASSERT_TRUE(http.Run(20000)) << http.LastError();
    EXPECT_EQ(http.StatusCode(), 200);
  }
  EXPECT_EQ(http.Text(), "<R,2>ok");
  EXPECT_EQ(proxy.Log().size(), 3u);
  EXPECT_EQ(gw.Log().Size(), 3u);
  EXPECT_EQ(events.Count("ConnectingToServer"), 1u);
}

TEST_F(ProxyRequestTest, RequestsShareOneKeptTunnel) {
  // A proxy keeps the tunnel of an https connection open: only the first
  // request of the connection is preceded by the proxy's CONNECT answer, the
  // others are answered by the server alone.
  auto pki = std::make_shared<const TestPki>();
  testing::TempFolder folder;
  const TestPki::Files files = pki->WriteFiles(folder.Path());
  testing::ScopedRegistry registry;
  registry.SetWeb(u"TrustedCAFile", text::Utf8ToUtf16(files.caCert));
  GatewayOptions options;
  options.tls = TlsMode::kOn;
  options.pki = pki;
  Gateway gw(options);
  gw.Serve(u"GetBugValue", Exchange::Final("ok"));
  ForwardProxy proxy;
  TAdvWinHttp http;
  http.SetProxy(HostPort(proxy));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    PreparePost(http, gw, u"GetBugValue");
    ASSERT_TRUE(http.Run(20000)) << http.LastError();
    EXPECT_EQ(http.StatusCode(), 200);
    EXPECT_EQ(http.Text(), "<R,2>ok");
  }
  const auto entries = proxy.Log();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].tunnel);
  EXPECT_EQ(gw.Log().Size(), 3u);
}

TEST_F(ProxyRequestTest, ProxyChallengesEndAfterTheRetryCount) {
  Gateway gw;
  ForwardProxy proxy(BasicProxy("puser", "ppass"));
  TAdvWinHttp http;
  EventRecorder events(http);
  http.OnNeedProxyAuth = [](TAdvWinHttp& sender) {
    sender.SetProxyUserName(u"puser");
    sender.SetProxyPassword(u"wrong");
  };
  http.SetProxy(HostPort(proxy));
  PreparePost(http, gw, u"GetBugValue");
  EXPECT_FALSE(http.Run(20000));
  EXPECT_EQ(http.LastError(), kWinHttpOperationCancelled);
  EXPECT_EQ(proxy.Log().size(), 4u);
  EXPECT_EQ(events.Count("RequestComplete"), 0u);
}

TEST_F(ProxyRequestTest, BrowserModeTakesTheProxyOfTheEnvironment) {
  Gateway gw;
  gw.Serve(u"GetBugValue", Exchange::Final("ok"));
  ForwardProxy proxy;
  struct Case {
    const char* name;
    TKeyGetProxy key;
    std::optional<std::string> noProxy;
    bool viaProxy;
  };
  const Case cases[] = {
      {"browser mode", TKeyGetProxy::IE, std::nullopt, true},
      {"browser mode, host exempt", TKeyGetProxy::IE, "127.0.0.1", false},
      {"no proxy", TKeyGetProxy::ByPass, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedEnv env("http_proxy", "http://" + text::Utf16ToUtf8(HostPort(proxy)));
    testing::ScopedEnv exempt("no_proxy", c.noProxy);
    ProcessProxyGetter().ResetCache();
    const std::size_t before = proxy.Log().size();
    TAdvWinHttp http;
    http.SetKeyGetProxy(c.key);
    PreparePost(http, gw, u"GetBugValue");
    ASSERT_TRUE(http.Run(20000)) << http.LastError();
    EXPECT_EQ(proxy.Log().size() - before, c.viaProxy ? 1u : 0u);
  }
}

TEST_F(ProxyRequestTest, TheProxyModeIsTheSessionsUntilItIsOpenedAgain) {
  Gateway gw;
  gw.Serve(u"GetBugValue", Exchange::Final("ok"));
  ForwardProxy proxy;
  TAdvWinHttp http;
  http.SetProxy(HostPort(proxy));
  PreparePost(http, gw, u"GetBugValue");
  ASSERT_TRUE(http.Run(20000));
  http.SetKeyGetProxy(TKeyGetProxy::ByPass);
  PreparePost(http, gw, u"GetBugValue");
  ASSERT_TRUE(http.Run(20000));
  EXPECT_EQ(proxy.Log().size(), 2u);
  // Another proxy text reopens the session, which then goes direct.
  http.SetProxy(u"");
  PreparePost(http, gw, u"GetBugValue");
  ASSERT_TRUE(http.Run(20000));
  EXPECT_EQ(proxy.Log().size(), 2u);
  EXPECT_EQ(gw.Log().Size(), 3u);
}

TEST_F(ProxyRequestTest, AFailedRequestDropsTheProxyCache) {
  const testing::ClosedLoopbackPort closed;
  testing::ScopedEnv env("http_proxy", "http://127.0.0.1:" + std::to_string(closed.Number()));
  TAdvWinHttp http;
  http.SetKeyGetProxy(TKeyGetProxy::IE);
  http.SetRaiseExceptions(false);
  http.SetURL(u"http://127.0.0.1:9/nbbin");
  LogCapture log;
  EXPECT_FALSE(http.Run(20000));
  EXPECT_EQ(http.LastError(), kWinHttpCannotConnect);
  EXPECT_EQ(log.Count(u"Reset proxy cache: Exception (EInetError)"), 1u);
  EXPECT_EQ(ProcessProxyGetter().Describe(), u"Proxy cache is not set");
}

}  // namespace
}  // namespace qv::transport
