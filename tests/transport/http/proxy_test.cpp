// Proxy lists, the browser-mode getter and its cache, and the default
// browser's proxy settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/registry/registry.h"
#include "platform/system/environment.h"
#include "tests/transport/http/test_support.h"
#include "transport/http/browser_proxy.h"
#include "transport/http/proxy_getter.h"
#include "transport/http/proxy_list.h"

namespace qv::transport {
namespace {

using testing::LogCapture;
using testing::ScopedRegistry;

TEST(ProxyList, PicksTheEntryOfTheRequestScheme) {
  struct Case {
    const char16_t* list;
    bool https;
    const char* url;  // empty: none
  };
  const Case cases[] = {
      {u"127.0.0.1:3128", false, "http://127.0.0.1:3128"},
      {u"127.0.0.1:3128", true, "http://127.0.0.1:3128"},
      {u"proxy", false, "http://proxy:80"},
      {u"http=h1:8080;https=h2", false, "http://h1:8080"},
      {u"http=h1:8080;https=h2", true, "http://h2:80"},
      {u"https=h2:81 all:82", false, "http://all:82"},
      {u"http=http://h1:8080/", false, "http://h1:8080"},
      {u"socks=s:1080", false, ""},
      {u"http=socks5://s:1080", false, ""},
      {u"http=h:0", false, ""},
      {u"", false, ""},
      {u"[::1]:8888", false, "http://[::1]:8888"},
  };
  for (const Case& c : cases) {
    const auto server = ProxyForScheme(c.list, c.https);
    EXPECT_EQ(server ? server->Url() : std::string(), c.url)
        << std::string(c.list, c.list + std::char_traits<char16_t>::length(c.list)) << " https=" << c.https;
  }
}

TEST(ProxyList, BypassEntriesMatchHostsWithWildcards) {
  struct Case {
    const char16_t* bypass;
    const char16_t* host;
    bool bypassed;
  };
  const Case cases[] = {
      {u"<local>", u"intranet", true},
      {u"<local>", u"server.example", false},
      {u"*.example.com", u"A.EXAMPLE.COM", true},
      {u"*.example.com", u"example.com", false},
      {u"10.*", u"10.1.2.3", true},
      {u"a*b*c", u"aXXbYYc", true},
      {u"a*b*c", u"aXXbYY", false},
      {u"other;*.example.com", u"x.example.com", true},
      {u"", u"host", false},
  };
  for (const Case& c : cases) EXPECT_EQ(BypassMatches(c.bypass, c.host), c.bypassed);
}

TEST(ProxyConfig, EnvironmentBecomesTheBrowserConfiguration) {
  testing::ScopedEnv http("http_proxy", "http://user:secret@127.0.0.1:3128/");
  testing::ScopedEnv https("https_proxy", "secure.example:8443");
  testing::ScopedEnv httpUpper("HTTP_PROXY", std::nullopt);
  testing::ScopedEnv noProxy("no_proxy", "localhost,.corp.example, *");
  const auto config = ReadCurrentUserProxyConfig();
  ASSERT_TRUE(config);
  EXPECT_FALSE(config->autoDetect);
  EXPECT_TRUE(config->autoConfigUrl.empty());
  // Credentials in a proxy variable are not kept.
  EXPECT_EQ(config->proxy, u"http=127.0.0.1:3128;https=secure.example:8443");
  EXPECT_EQ(config->bypass, u"localhost;*.localhost;*.corp.example;*");
}

TEST(ProxyGetter, CachesOneEntryPerSchemeHostAndPort) {
  TProxyGetter getter;
  BrowserProxyConfig config;
  config.proxy = u"127.0.0.1:3128";
  LogCapture log;
  const TProxyInfo first = getter.GetProxy(u"http://server:8080/nbbin/a", config);
  EXPECT_EQ(first.accessType, kAccessTypeNamedProxy);
  EXPECT_EQ(first.proxy, u"127.0.0.1:3128");
  EXPECT_EQ(log.Count(u"Try to retrieve and cache proxy."), 1u);

  // Another path of the same server uses the entry; another server or
  // scheme replaces it.
  getter.GetProxy(u"http://SERVER:8080/nbbin/b?x", config);
  EXPECT_EQ(log.Count(u"Cached proxy is used: "), 1u);
  getter.GetProxy(u"https://server:8080/nbbin/a", config);
  getter.GetProxy(u"http://server:8080/nbbin/a", config);
  EXPECT_EQ(log.Count(u"Try to retrieve and cache proxy."), 3u);

  getter.ResetCache();
  EXPECT_EQ(getter.Describe(), u"Proxy cache is not set");
  getter.GetProxy(u"http://server:8080/", config);
  EXPECT_EQ(log.Count(u"Try to retrieve and cache proxy."), 4u);
  EXPECT_EQ(getter.Describe(),
            u"URL = http://server:8080/, (AccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY (3), Proxy = "
            u"\"127.0.0.1:3128\", ProxyBypass = null)");
}

TEST(ProxyGetter, DetectionAndScriptsAreNeverRunAndFallThrough) {
  struct Case {
    bool autoDetect;
    const char16_t* script;
    const char16_t* proxy;
    DWORD access;
    std::size_t failures;
  };
  const Case cases[] = {
      {true, u"", u"h:1", kAccessTypeNamedProxy, 1},
      {true, u"http://wpad/wpad.dat", u"", kAccessTypeNoProxy, 2},
      {false, u"", u"", kAccessTypeNoProxy, 0},
  };
  for (const Case& c : cases) {
    TProxyGetter getter;
    BrowserProxyConfig config;
    config.autoDetect = c.autoDetect;
    config.autoConfigUrl = c.script;
    config.proxy = c.proxy;
    config.bypass = u"<local>";
    LogCapture log;
    const TProxyInfo info = getter.GetProxy(u"http://server/", config);
    EXPECT_EQ(info.accessType, c.access);
    EXPECT_EQ(info.hasBypass, c.access == kAccessTypeNamedProxy);
    EXPECT_EQ(log.Count(u"Failed to retrieve proxy: Error = "), c.failures);
  }
}

class BrowserProxySettingsTest : public ::testing::Test {
 protected:
  void SetValue(const char16_t* key, const char16_t* name, std::u16string_view value) {
    registry_.SetString(HKEY_CURRENT_USER, key, name, value);
  }
  ScopedRegistry registry_;
};

constexpr char16_t kInternetSettings[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

TEST_F(BrowserProxySettingsTest, InternetSettingsPerProtocolAndForAll) {
  SetValue(kInternetSettings, u"ProxyServer", u"http=h1:8080;https=h2");
  registry_.SetDword(HKEY_CURRENT_USER, kInternetSettings, u"ProxyEnable", 1);
  SetValue(kInternetSettings, u"ProxyOverride", u"<local>;*.corp;");
  BrowserProxySettings s = GetBrowserProxySettings(4);
  EXPECT_EQ(s.httpHost, u"h1");
  EXPECT_EQ(s.httpPort, u"8080");
  EXPECT_EQ(s.httpsHost, u"h2");
  EXPECT_EQ(s.httpsPort, u"443");
  EXPECT_TRUE(s.enabled);
  EXPECT_FALSE(s.oneProxyForAll);
  EXPECT_TRUE(s.bypassLocal);

  SetValue(kInternetSettings, u"ProxyServer", u"http://all.example:3128");
  registry_.SetDword(HKEY_CURRENT_USER, kInternetSettings, u"ProxyEnable", 0);
  s = GetBrowserProxySettings(8);
  EXPECT_TRUE(s.oneProxyForAll);
  EXPECT_EQ(s.httpHost, u"all.example");
  EXPECT_EQ(s.httpPort, u"3128");
  EXPECT_EQ(s.httpsHost, u"all.example");
  EXPECT_FALSE(s.enabled);

  // Other kinds read nothing.
  s = GetBrowserProxySettings(9);
  EXPECT_FALSE(s.enabled);
  EXPECT_TRUE(s.httpHost.empty());
  EXPECT_EQ(s.httpsPort, u"443");
}

TEST_F(BrowserProxySettingsTest, NetscapeRegistryNeedsANumericProxyType) {
  constexpr char16_t kKey[] = u"Software\\Netscape\\Netscape Navigator\\Proxy Information";
  SetValue(kKey, u"HTTP_Proxy", u"np");
  SetValue(kKey, u"Http_ProxyPort", u"81");
  registry_.SetDword(HKEY_CURRENT_USER, kKey, u"Proxy Type", 1);
  BrowserProxySettings s = GetBrowserProxySettings(1);
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.httpHost, u"np");
  EXPECT_EQ(s.httpPort, u"81");
  SetValue(kKey, u"Proxy Type", u"manual");
  s = GetBrowserProxySettings(0);
  EXPECT_FALSE(s.enabled);
  EXPECT_TRUE(s.httpHost.empty());
}

TEST(BrowserProxy, NetscapePreferencesText) {
  const BrowserProxySettings s = ParseNetscapePreferences(
      u"user_pref(\"network.proxy.http\", \"np.example\");\n"
      u"user_pref(\"network.proxy.http_port\", 3128);\n"
      u"user_pref(\"network.proxy.type\", 1);\n"
      u"user_pref(\"network.proxy.no_proxies_on\", \"localhost,intra\");\n");
  EXPECT_EQ(s.httpHost, u"np.example");
  EXPECT_EQ(s.httpPort, u"3128");
  EXPECT_EQ(s.httpsPort, u"443");
  EXPECT_TRUE(s.enabled);
  EXPECT_TRUE(s.bypassLocal);
  EXPECT_EQ(s.bypass, (std::vector<std::u16string>{u"localhost", u"intra"}));
  EXPECT_FALSE(ParseNetscapePreferences(u"").enabled);
}

TEST(BrowserProxy, LocalAddressesAndBypassEntriesGoDirect) {
  BrowserProxySettings s;
  s.enabled = true;
  s.httpHost = u"p";
  s.httpPort = u"80";
  struct Case {
    bool bypassLocal;
    std::vector<std::u16string> bypass;
    const char16_t* url;
    bool useProxy;
  };
  const Case cases[] = {
      {true, {}, u"http://intranet/nbbin/wirespan.dll", false},
      {true, {}, u"http://server.example/nbbin", true},
      {true, {u"*.corp"}, u"http://intranet/x", false},
      // A wildcard entry is plain text here and never matches.
      {false, {u"*.corp"}, u"http://a.corp/x", true},
      {false, {u"a.corp"}, u"http://a.corp/x", false},
      // An empty entry (from a trailing ";") must not switch the proxy off.
      {false, {u"", u"other"}, u"http://server/x", true},
  };
  for (const Case& c : cases) {
    s.bypassLocal = c.bypassLocal;
    s.bypass = c.bypass;
    EXPECT_EQ(DecideBrowserProxy(c.url, s).useProxy, c.useProxy)
        << std::string(c.url, c.url + std::char_traits<char16_t>::length(c.url));
  }
}

TEST(BrowserProxy, KindOfTheDefaultBrowser) {
  struct Case {
    const char16_t* company;
    const char16_t* version;
    int kind;
  };
  const Case cases[] = {
      {u"Microsoft Corporation", u"6.0.2900.2180", 8},
      {u"Microsoft Corporation", u"11.0.9600.1", 13},
      {u"Netscape Communications Corporation", u"4.7.0.0", 2},
      {u"Netscape Communications Corporation", u"1.0.0.0", 255},
      {u"Mozilla Corporation", u"115.0.0.0", 9},
      {u"Microsoft Corporation", u"x.1", 9},
      {u"", u"", 9},
  };
  for (const Case& c : cases) EXPECT_EQ(BrowserKindFrom(c.company, c.version), c.kind);
}

TEST_F(BrowserProxySettingsTest, NoRegisteredBrowserMeansNoProxy) {
  EXPECT_EQ(DefaultBrowserPath(), u"");
  EXPECT_EQ(GetBrowserKind(), 9);
  registry_.SetString(HKEY_CURRENT_USER, u"Software\\Classes\\.htm", u"", u"htmlfile");
  registry_.SetString(HKEY_CURRENT_USER, u"Software\\Classes\\htmlfile\\shell\\open\\command", u"",
                      u"\"C:\\Program Files\\Browser\\browser.exe\" -nohome \"%1\"");
  EXPECT_EQ(DefaultBrowserPath(), u"C:\\Program Files\\Browser\\browser.exe");
  EXPECT_FALSE(GetBrowserProxy(u"http://server/").useProxy);
}

}  // namespace
}  // namespace qv::transport
