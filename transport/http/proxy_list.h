#pragma once
// Proxy lists and by-pass lists in the form the session settings use:
// entries separated by ";" or blanks, each "[scheme=][http://]host[:port]",
// and by-pass entries that are host names with "*" wildcards or "<local>".
#include <optional>
#include <string>
#include <string_view>

namespace qv::transport {

struct ProxyServer {
  std::string host;  // UTF-8, brackets kept for IPv6 addresses
  int port = 80;
  // "http://host:port", as the transfer library takes it.
  std::string Url() const;
};

// The proxy of a list for a request of the given scheme: the first entry
// that names that scheme, else the first entry without a scheme; entries
// for other schemes and proxies that speak another protocol (socks://...)
// are skipped. Nothing when no entry fits or the entry is unusable.
std::optional<ProxyServer> ProxyForScheme(std::u16string_view proxyList, bool https);

// True when the host is exempt from the proxy: an entry equal to it (letter
// case ignored, "*" matching any run of characters) or "<local>" for a
// host without a point.
bool BypassMatches(std::u16string_view bypassList, std::u16string_view host);

}  // namespace qv::transport
