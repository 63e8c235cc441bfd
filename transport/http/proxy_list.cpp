/*
 * Chooses the proxy for a request from a settings string and decides which hosts go around it.
 * SplitEntries cuts both kinds of list; ProxyForScheme then passes the one entry it has chosen to
 * ParseServer, while BypassMatches tries entries until one fits. Nothing is kept between calls,
 * and the pieces are views into the caller's text until ParseServer copies the host into its
 * result.
 */
#include "transport/http/proxy_list.h"

#include <vector>

#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace qv::transport {

namespace {

std::vector<std::u16string_view> SplitEntries(std::u16string_view list) {
  std::vector<std::u16string_view> entries;
  std::size_t start = 0;
  // A start equal to the size is still allowed: it finds no separator, adds nothing and ends the
  // loop. Neighbouring separators give no empty entries, so "a; b" yields "a" and "b".
  while (start <= list.size()) {
    std::size_t end = list.find_first_of(u"; \t\r\n", start);
    if (end == std::u16string_view::npos) end = list.size();
    if (end > start) entries.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

std::optional<ProxyServer> ParseServer(std::u16string_view server) {
  if (const std::size_t scheme = server.find(u"://"); scheme != std::u16string_view::npos) {
    if (!text::EqualsNoCase(server.substr(0, scheme), u"http")) return std::nullopt;
    server = server.substr(scheme + 3);
  }
  if (const std::size_t slash = server.find(u'/'); slash != std::u16string_view::npos) {
    server = server.substr(0, slash);
  }
  ProxyServer result;
  std::u16string_view host = server;
  std::u16string_view port;
  // A bracketed address is cut at its "]" first, so its own colons are not taken for the port
  // separator: "[::1]:8080" gives host "[::1]" and port "8080".
  if (!server.empty() && server.front() == u'[') {
    const std::size_t close = server.find(u']');
    if (close == std::u16string_view::npos) return std::nullopt;
    host = server.substr(0, close + 1);
    if (close + 1 < server.size()) {
      if (server[close + 1] != u':') return std::nullopt;
      port = server.substr(close + 2);
    }
  } else if (const std::size_t colon = server.rfind(u':'); colon != std::u16string_view::npos) {
    host = server.substr(0, colon);
    port = server.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  for (char16_t c : host) {
    if (c <= u' ' || c == u'@' || c >= 0x7F) return std::nullopt;
  }
  // "host:" with nothing after the colon keeps the default port 80.
  if (!port.empty()) {
    // Five digits reach 99999 at most, so value cannot overflow before the range test.
    if (port.size() > 5) return std::nullopt;
    int value = 0;
    for (char16_t c : port) {
      if (c < u'0' || c > u'9') return std::nullopt;
      value = value * 10 + (c - u'0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    result.port = value;
  }
  result.host = text::Utf16ToUtf8(host);
  return result;
}

bool WildcardMatch(std::u16string_view pattern, std::u16string_view text) {
  // Iterative match with one backtracking point: linear in practice and
  // never recursive, whatever the pattern.
  std::size_t p = 0, t = 0, starP = std::u16string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starT = t;
    } else if (p < pattern.size() && text::ToLower(pattern[p]) == text::ToLower(text[t])) {
      ++p;
      ++t;
    } else if (starP != std::u16string_view::npos) {
      // On a mismatch the last "*" swallows one more character and the rest of the pattern starts
      // again. With "*.b" and "a.b.b" the first try ends at the second point, and the retry
      // matches the last ".b".
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace

std::string ProxyServer::Url() const { return "http://" + host + ":" + std::to_string(port); }

std::optional<ProxyServer> ProxyForScheme(std::u16string_view proxyList, bool https) {
  const std::u16string_view wanted = https ? u"https" : u"http";
  std::optional<std::u16string_view> general;
  for (std::u16string_view entry : SplitEntries(proxyList)) {
    const std::size_t equals = entry.find(u'=');
    if (equals == std::u16string_view::npos) {
      if (!general) general = entry;
      continue;
    }
    // The first entry naming the scheme decides, even when ParseServer refuses it; there is no
    // return to the general entry. For https, "a:1 https=b:2" gives b:2.
    if (text::EqualsNoCase(entry.substr(0, equals), wanted)) return ParseServer(entry.substr(equals + 1));
  }
  if (general) return ParseServer(*general);
  return std::nullopt;
}

bool BypassMatches(std::u16string_view bypassList, std::u16string_view host) {
  for (std::u16string_view entry : SplitEntries(bypassList)) {
    if (text::EqualsNoCase(entry, u"<local>")) {
      // The colon test keeps IPv6 addresses such as "::1", which have no point, from counting as
      // local names.
      if (host.find(u'.') == std::u16string_view::npos && host.find(u':') == std::u16string_view::npos) return true;
      continue;
    }
    if (WildcardMatch(entry, host)) return true;
  }
  return false;
}

}  // namespace qv::transport
