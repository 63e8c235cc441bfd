// TLS with the test CA, the client-certificate mode, and the forward proxy.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/gateway/lib/forward_proxy.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/tests/curl_client.h"
#include "tests/gateway/tests/request_text.h"
#include "tests/shared/temp_folder.h"

namespace qv::gateway {
namespace {

// The gateway's own test client and request helpers.
using namespace testing;

// Each row runs its own gateway with the shared authority's certificates. The second authority,
// stranger, serves both directions of mistrust: its CA file makes the client refuse the gateway,
// and its client certificate makes the gateway refuse the client.
TEST(GatewayTls, HandshakesAgainstTheTestAuthority) {
  auto pki = std::make_shared<const TestPki>();
  const TestPki stranger;
  TempFolder dir;
  // Each authority writes into its own folder, so files of the same name cannot overwrite each
  // other.
  std::filesystem::create_directory(dir.path() + "/own");
  std::filesystem::create_directory(dir.path() + "/stranger");
  const TestPki::Files own = pki->WriteFiles(dir.path() + "/own");
  const TestPki::Files other = stranger.WriteFiles(dir.path() + "/stranger");

  struct Case {
    const char* name;
    TlsMode mode;
    std::string caFile;
    // Null means the client offers no certificate.
    const TestPki::Files* clientFiles;
    bool succeeds;
    // The common name the gateway must log for the client. It is compared only in rows that
    // succeed, and stays empty where no certificate is asked for.
    std::string clientSeen;
  };
  const Case cases[] = {
      {"trusted CA", TlsMode::kOn, own.caCert, nullptr, true, ""},
      {"unknown CA", TlsMode::kOn, other.caCert, nullptr, false, ""},
      {"client certificate required, none sent", TlsMode::kRequireClientCertificate, own.caCert, nullptr, false, ""},
      {"client certificate required and sent", TlsMode::kRequireClientCertificate, own.caCert, &own, true,
       TestPki::kClientCommonName},
      {"client certificate of another CA", TlsMode::kRequireClientCertificate, own.caCert, &other, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GatewayOptions options;
    options.tls = c.mode;
    options.pki = pki;
    Gateway gw(options);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check
    // that leaves the port open.
    EXPECT_EQ(gw.Origin().rfind("https://127.0.0.1:", 0), 0u);
    gw.Serve(u"GetBugValue", Exchange::Final("hello"));
    HttpCall call = SignedCall(gw);
    call.caFile = c.caFile;
    if (c.clientFiles) {
      call.clientCert = c.clientFiles->clientCert;
      call.clientKey = c.clientFiles->clientKey;
    }
    const HttpResult result = Perform(call);
    if (c.succeeds) {
      EXPECT_EQ(result.code, CURLE_OK) << curl_easy_strerror(result.code);
      EXPECT_EQ(result.body, "<R,5>hello");
      const auto log = gw.Log().Requests();
      // The size is asserted because the next lines index the first entry.
      ASSERT_EQ(log.size(), 1u);
      EXPECT_TRUE(log[0].tls);
      EXPECT_EQ(log[0].clientCertificate, c.clientSeen);
    } else {
      EXPECT_NE(result.code, CURLE_OK);
      // A refusal must come before any request is read, also in the rows where the client itself
      // trusts the gateway.
      EXPECT_EQ(gw.Log().Size(), 0u);
    }
  }
}

// An http URL goes to a proxy as a POST with the whole URL, while libcurl opens a CONNECT tunnel
// for https by itself. The second row therefore leaves tunnel false, and only the third has to
// force it.
TEST(GatewayProxy, PassesAbsoluteFormRequestsAndTunnels) {
  auto pki = std::make_shared<const TestPki>();
  TempFolder dir;
  const TestPki::Files files = pki->WriteFiles(dir.path());
  struct Case {
    const char* name;
    TlsMode tls;
    bool tunnel;
  };
  for (const Case c : {Case{"absolute form", TlsMode::kOff, false}, Case{"CONNECT to https", TlsMode::kOn, false},
                       Case{"CONNECT to http", TlsMode::kOff, true}}) {
    SCOPED_TRACE(c.name);
    GatewayOptions options;
    options.tls = c.tls;
    options.pki = pki;
    Gateway gw(options);
    gw.Serve(u"GetBugValue", Exchange::Final("hello"));
    // A fresh proxy for each row keeps its log down to that row's single entry.
    ForwardProxy proxy;
    HttpCall call = SignedCall(gw);
    call.proxy = proxy.Url();
    call.tunnel = c.tunnel;
    call.caFile = files.caCert;
    const HttpResult result = Perform(call);
    EXPECT_EQ(result.code, CURLE_OK) << curl_easy_strerror(result.code);
    EXPECT_EQ(result.body, "<R,5>hello");
    const auto log = proxy.Log();
    ASSERT_EQ(log.size(), 1u);
    // Either reason is enough for a tunnel: TLS on the gateway or the explicit switch. The rows
    // give false, true and true.
    const bool connect = c.tls != TlsMode::kOff || c.tunnel;
    EXPECT_EQ(log[0].tunnel, connect);
    EXPECT_EQ(log[0].method, connect ? "CONNECT" : "POST");
    // CONNECT names only host and port, whereas the absolute form carries the full treatment URL.
    EXPECT_EQ(log[0].target, connect ? "127.0.0.1:" + std::to_string(gw.Port()) : gw.TreatmentUrl());
    EXPECT_EQ(gw.Log().Size(), 1u);
  }
}

// Credentials are checked on both routes through the proxy, since a refusal reaches the client
// differently on each.
TEST(GatewayProxy, RequiresProxyCredentialsWhenAsked) {
  struct Case {
    const char* name;
    bool tunnel;
    std::string credentials;
    bool passes;
  };
  const Case cases[] = {
      {"absolute form without credentials", false, "", false},
      {"absolute form with credentials", false, "pat:pw", true},
      {"absolute form with wrong credentials", false, "pat:nope", false},
      {"CONNECT without credentials", true, "", false},
      {"CONNECT with credentials", true, "pat:pw", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gateway gw;
    gw.Serve(u"GetBugValue", Exchange::Final("hello"));
    ProxyOptions options;
    // The user and password here match the "pat:pw" of the passing rows.
    options.auth = AuthPolicy{AuthScheme::kBasic, "pat", "pw", "proxy", {}, {}};
    ForwardProxy proxy(options);
    HttpCall call = SignedCall(gw);
    call.proxy = proxy.Url();
    call.tunnel = c.tunnel;
    call.proxyUserPwd = c.credentials;
    const HttpResult result = Perform(call);
    if (c.passes) {
      EXPECT_EQ(result.code, CURLE_OK) << curl_easy_strerror(result.code);
      EXPECT_EQ(result.body, "<R,5>hello");
      // The last entry is checked, not the count, which leaves room for a refused first attempt
      // before the one with credentials.
      EXPECT_EQ(proxy.Log().back().proxyAuthorization, BasicAuthorization("pat", "pw"));
    } else {
      // A refused CONNECT makes libcurl fail the transfer, but a refused absolute-form request is
      // an ordinary response with status 407, so either outcome counts.
      EXPECT_TRUE(result.code != CURLE_OK || result.status == 407);
      EXPECT_EQ(gw.Log().Size(), 0u);
      // Calling back() on an empty log would be undefined, hence the assertion first.
      ASSERT_FALSE(proxy.Log().empty());
      EXPECT_EQ(proxy.Log().back().status, 407);
    }
  }
}

// The target lies in a block reserved for documentation, where no real host should answer, so the
// 403 has to come from the proxy itself. The client's status and the proxy's log must agree on it.
TEST(GatewayProxy, RefusesHostsThatAreNotLoopback) {
  ForwardProxy proxy;
  HttpCall call;
  call.url = "http://192.0.2.1:9/";
  call.method = "GET";
  call.proxy = proxy.Url();
  const HttpResult result = Perform(call);
  EXPECT_EQ(result.status, 403);
  ASSERT_EQ(proxy.Log().size(), 1u);
  EXPECT_EQ(proxy.Log()[0].status, 403);
}

}  // namespace
}  // namespace qv::gateway
