#pragma once
// The proxy of a request in the browser mode, and its process-wide cache.
//
// The current user's browser proxy configuration is read from the
// environment (http_proxy, https_proxy, no_proxy, in lower or upper case).
// No proxy auto-configuration script is ever fetched or run and nothing is
// detected on the network: a configuration that asks for either gets the
// logged failure and falls through to its static list.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/automation/types.h"
#include "platform/locks/ranked.h"

namespace qv::transport {

// Access types of a proxy record.
constexpr DWORD kAccessTypeDefaultProxy = 0;
constexpr DWORD kAccessTypeNoProxy = 1;
constexpr DWORD kAccessTypeNamedProxy = 3;

struct BrowserProxyConfig {
  bool autoDetect = false;
  std::u16string autoConfigUrl;
  std::u16string proxy;   // "http=host:port;https=host:port", or "host:port"
  std::u16string bypass;  // entries separated by ";"
};

// Always succeeds here: an environment without proxy variables gives an
// empty configuration.
std::optional<BrowserProxyConfig> ReadCurrentUserProxyConfig();

// no_proxy entries ("a.com,.b.com,*") as by-pass entries ("a.com;*.a.com;
// *.b.com;*").
std::u16string BypassFromNoProxy(std::u16string_view noProxy);

struct TProxyInfo {
  DWORD accessType = kAccessTypeNoProxy;
  std::u16string proxy;
  bool hasProxy = false;
  std::u16string bypass;
  bool hasBypass = false;

  // "AccessType = %s, Proxy = %s, ProxyBypass = %s".
  std::u16string LogText() const;
};

class TProxyGetter {
 public:
  // The proxy of `url` for the given configuration. Cached per scheme, host
  // and port: requests to other paths of one server share the entry.
  TProxyInfo GetProxy(std::u16string_view url, const BrowserProxyConfig& config);
  void ResetCache();
  // "URL = %s, (%s)" or "Proxy cache is not set".
  std::u16string Describe() const;

 private:
  std::u16string DescribeLocked() const;

  mutable qv::locks::Mutex mutex_{qv::locks::Rank::kLeaf, "proxy getter"};
  std::u16string cachedKey_;
  std::u16string cachedUrl_;
  std::optional<TProxyInfo> cached_;
};

// The getter every component of the process shares.
TProxyGetter& ProcessProxyGetter();

// "scheme://host:port" in lower case, the cache key of a URL (the URL
// itself when it cannot be split).
std::u16string ProxyCacheKey(std::u16string_view url);

}  // namespace qv::transport
