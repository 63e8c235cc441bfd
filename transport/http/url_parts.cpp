/*
 * Takes a URL apart and puts it together again. CrackUrl cuts from the outside in: scheme,
 * authority, user information, host and port, then path and extra information, and it stores the
 * text as given. Escaping happens on the way out, where ComposeUrl and RequestTarget both send
 * path and extra information through EscapeUrlText. All functions are free of shared state.
 */
#include "transport/http/url_parts.h"

#include <cctype>
#include <string>

#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace qv::transport {

namespace {

bool IsHostChar(char16_t c) {
  if (c >= u'a' && c <= u'z') return true;
  if (c >= u'A' && c <= u'Z') return true;
  if (c >= u'0' && c <= u'9') return true;
  return c == u'-' || c == u'.' || c == u'_';
}

bool IsIpv6Char(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' ||
         c == u'.' || c == u'%';
}

bool ValidHost(std::u16string_view host) {
  if (host.empty()) return false;
  if (host.front() == u'[') {
    // "[]" is refused as too short. Between the brackets only the characters are checked, not the
    // grammar of the address.
    if (host.size() < 3 || host.back() != u']') return false;
    for (char16_t c : host.substr(1, host.size() - 2)) {
      if (!IsIpv6Char(c)) return false;
    }
    return true;
  }
  for (char16_t c : host) {
    if (!IsHostChar(c)) return false;
  }
  return true;
}

}  // namespace

// On failure the parts may already be partly filled, for example with the port or the user name,
// so error has to be read before parts.
CrackUrlResult CrackUrl(std::u16string_view url) {
  CrackUrlResult result;
  const std::size_t schemeEnd = url.find(u"://");
  if (schemeEnd == std::u16string_view::npos) {
    result.error = CrackUrlError::kInvalidProtocol;
    return result;
  }
  const std::u16string_view scheme = url.substr(0, schemeEnd);
  if (text::EqualsNoCase(scheme, u"https")) {
    result.parts.ssl = true;
    result.parts.port = 443;
  } else if (text::EqualsNoCase(scheme, u"http")) {
    result.parts.ssl = false;
    result.parts.port = 80;
  } else {
    result.error = CrackUrlError::kInvalidProtocol;
    return result;
  }

  std::u16string_view rest = url.substr(schemeEnd + 3);
  const std::size_t authorityEnd = rest.find_first_of(u"/?#");
  std::u16string_view authority = rest.substr(0, authorityEnd);
  const std::u16string_view tail =
      authorityEnd == std::u16string_view::npos ? std::u16string_view() : rest.substr(authorityEnd);

  // The last "@" ends the user information and the first colon splits it, so a password may hold
  // both characters: "u:p@q@host" gives user "u", password "p@q" and host "host".
  if (const std::size_t at = authority.rfind(u'@'); at != std::u16string_view::npos) {
    const std::u16string_view userInfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
    const std::size_t colon = userInfo.find(u':');
    result.parts.userName = std::u16string(userInfo.substr(0, colon));
    if (colon != std::u16string_view::npos) result.parts.password = std::u16string(userInfo.substr(colon + 1));
  }

  std::u16string_view host = authority;
  std::u16string_view portText;
  bool hasPort = false;
  if (!authority.empty() && authority.front() == u'[') {
    const std::size_t close = authority.find(u']');
    if (close == std::u16string_view::npos) {
      result.error = CrackUrlError::kInvalidUrl;
      return result;
    }
    host = authority.substr(0, close + 1);
    const std::u16string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != u':') {
        result.error = CrackUrlError::kInvalidUrl;
        return result;
      }
      hasPort = true;
      portText = after.substr(1);
    }
  } else if (const std::size_t colon = authority.find(u':'); colon != std::u16string_view::npos) {
    // The first colon is the cut, so an IPv6 address without brackets fails: in "a:b:80" the port
    // text would be "b:80", which the digit test refuses.
    host = authority.substr(0, colon);
    hasPort = true;
    portText = authority.substr(colon + 1);
  }
  if (!ValidHost(host)) {
    result.error = CrackUrlError::kInvalidUrl;
    return result;
  }
  if (hasPort) {
    // A colon must be followed by a port. The limit of five digits keeps the sum below at 99999 or
    // less, so it cannot overflow.
    if (portText.empty() || portText.size() > 5) {
      result.error = CrackUrlError::kInvalidUrl;
      return result;
    }
    int port = 0;
    for (char16_t c : portText) {
      if (c < u'0' || c > u'9') {
        result.error = CrackUrlError::kInvalidUrl;
        return result;
      }
      port = port * 10 + (c - u'0');
    }
    if (port < 1 || port > 65535) {
      result.error = CrackUrlError::kInvalidUrl;
      return result;
    }
    result.parts.port = port;
  }

  const std::size_t extraStart = tail.find_first_of(u"?#");
  const std::u16string_view path = tail.substr(0, extraStart);
  const std::u16string_view extra =
      extraStart == std::u16string_view::npos ? std::u16string_view() : tail.substr(extraStart);

  // A part exactly at its limit is still accepted; lengths count the text before escaping, which
  // can make it up to several times longer when the URL is composed.
  if (host.size() > kMaxHostLength || result.parts.userName.size() > kMaxUserLength ||
      result.parts.password.size() > kMaxUserLength || path.size() > kMaxPathLength ||
      extra.size() > kMaxPathLength) {
    result.error = CrackUrlError::kTooLong;
    return result;
  }
  result.parts.host = std::u16string(host);
  result.parts.path = std::u16string(path);
  result.parts.extraInfo = std::u16string(extra);
  return result;
}

std::string EscapeUrlText(std::u16string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string utf8 = text::Utf16ToUtf8(text);
  std::string out;
  out.reserve(utf8.size());
  // Works on UTF-8 bytes, so one character can become several escapes: U+00E9 is the bytes C3 A9
  // and gives "%C3%A9". The output holds no character that needs escaping, so a second pass
  // changes nothing.
  for (unsigned char c : utf8) {
    const bool unsafe = c <= 0x20 || c >= 0x7F || c == '<' || c == '>' || c == '"' || c == '\\' || c == '^' ||
                        c == '`' || c == '{' || c == '|' || c == '}';
    if (unsafe) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string RequestTarget(std::u16string_view path, std::u16string_view extraInfo) {
  std::string target = EscapeUrlText(path);
  // An empty path becomes "/", because a request line needs a target.
  if (target.empty() || target.front() != '/') target.insert(target.begin(), '/');
  target += EscapeUrlText(extraInfo);
  return target;
}

// User name and password are not among the arguments, so the composed URL does not carry them.
std::u16string ComposeUrl(bool ssl, std::u16string_view host, int port, std::u16string_view path,
                          std::u16string_view extraInfo) {
  std::u16string url = ssl ? u"https://" : u"http://";
  url += host;
  // The default depends on the scheme: port 80 is left out for http but written as ":80" for
  // https.
  if (port != (ssl ? 443 : 80)) {
    url += u':';
    url += text::Utf8ToUtf16(std::to_string(port));
  }
  // A path without its leading slash would run into the host name.
  if (!path.empty() && path.front() != u'/') url += u'/';
  url += text::Utf8ToUtf16(EscapeUrlText(path));
  url += text::Utf8ToUtf16(EscapeUrlText(extraInfo));
  return url;
}

std::u16string NormalizeExtraInfo(std::u16string_view extraInfo) {
  if (extraInfo.empty() || extraInfo.front() == u'?' || extraInfo.front() == u'#') return std::u16string(extraInfo);
  return u"?" + std::u16string(extraInfo);
}

}  // namespace qv::transport
