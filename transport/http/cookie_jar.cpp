/*
 * Holds a process-wide map from host to cookies, of which only name, value and the HTTP-only mark
 * are kept. Both setters end in Store, which takes the first part of the text as the cookie,
 * searches the rest for an Expires date and then replaces or deletes the entry of that name.
 * InternetGetCookie joins what is readable in storing order. Texts are parsed before the jar's
 * lock is taken, so the lock covers only the map.
 */
#include "transport/http/cookie_jar.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/local_time.h"
#include "platform/text/case.h"
#include "transport/http/cookie_text.h"
#include "transport/http/url_parts.h"
#include "platform/locks/ranked.h"

namespace qv::transport {

namespace {

struct JarCookie {
  std::u16string name;
  std::u16string value;
  bool httpOnly = false;
};

struct Jar {
  qv::locks::Mutex mutex{qv::locks::Rank::kLeafInner, "cookie jar"};
  std::map<std::u16string, std::vector<JarCookie>> hosts;
};

Jar& ProcessJar() {
  static Jar jar;
  return jar;
}

bool IsExpired(const std::vector<std::u16string>& parts) {
  const SYSTEMTIME today = sys::UtcTime(sys::SystemClock());
  // Part 0 is the cookie itself; attributes start at 1.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    // Whole UTC days are compared, so a cookie that expires at some hour today is still kept.
    if (text::EqualsNoCase(CookieName(parts[i]), u"expires") &&
        ExpiresBefore(CookieValue(parts[i]), today.wYear, today.wMonth, today.wDay)) {
      return true;
    }
  }
  return false;
}

bool Store(std::u16string_view url, std::u16string_view cookie, bool httpOnly) {
  const std::u16string host = CookieHostOf(url);
  const std::vector<std::u16string> parts = SplitCookieParts(cookie);
  if (host.empty() || parts.empty() || IsCookieAttribute(parts.front())) return false;
  JarCookie entry{std::u16string(CookieName(parts.front())), std::u16string(CookieValue(parts.front())), httpOnly};
  const bool expired = IsExpired(parts);
  Jar& jar = ProcessJar();
  std::lock_guard<qv::locks::Mutex> lock(jar.mutex);
  std::vector<JarCookie>& cookies = jar.hosts[host];
  for (auto it = cookies.begin(); it != cookies.end(); ++it) {
    // Names are compared without case and a host holds at most one entry per name, so the search
    // stops at the first hit. A replaced cookie moves to the end of the list.
    if (text::EqualsNoCase(it->name, entry.name)) {
      cookies.erase(it);
      break;
    }
  }
  // An expired cookie has just been erased and is not added again, which is how deletion works; it
  // still counts as accepted.
  if (!expired) cookies.push_back(std::move(entry));
  return true;
}

int MonthNumber(std::u16string_view name) {
  static const char16_t* const kMonths[] = {u"jan", u"feb", u"mar", u"apr", u"may", u"jun",
                                            u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};
  for (int i = 0; i < 12; ++i) {
    // Only the first three letters count, so "January" gives 1. Any other word gives 0, which lets
    // ExpiresBefore go on looking for the month.
    if (name.size() >= 3 && text::EqualsNoCase(name.substr(0, 3), kMonths[i])) return i + 1;
  }
  return 0;
}

}  // namespace

std::u16string CookieHostOf(std::u16string_view url) {
  const CrackUrlResult cracked = CrackUrl(url);
  if (cracked.error == CrackUrlError::kNone) return text::ToLower(cracked.parts.host);
  return text::ToLower(url);
}

bool ExpiresBefore(std::u16string_view expires, int year, int month, int day) {
  // Tokens separated by blanks, commas and dashes: a day number, a month
  // name and a year, in any order the HTTP date forms use.
  int d = 0, m = 0, y = -1;
  std::size_t i = 0;
  while (i < expires.size()) {
    while (i < expires.size() && (expires[i] == u' ' || expires[i] == u',' || expires[i] == u'-')) ++i;
    const std::size_t start = i;
    while (i < expires.size() && expires[i] != u' ' && expires[i] != u',' && expires[i] != u'-') ++i;
    const std::u16string_view token = expires.substr(start, i - start);
    // The token is empty after trailing separators; a colon marks a time of day, which plays no
    // part in a comparison by days.
    if (token.empty() || token.find(u':') != std::u16string_view::npos) continue;
    if (token[0] >= u'0' && token[0] <= u'9') {
      // A day or a year has at most four digits; a longer run (which a
      // server may send) is no number and is not summed up.
      if (token.size() > 4) continue;
      int value = 0;
      bool number = true;
      for (char16_t c : token) {
        if (c < u'0' || c > u'9') number = false;
        else value = value * 10 + (c - u'0');
      }
      if (!number) continue;
      // The first number of one or two digits is the day and the next number is the year. In "Thu,
      // 01-Jan-1970 00:00:00 GMT" this gives d = 1, m = 1 and y = 1970.
      if (token.size() <= 2 && d == 0) {
        d = value;
      } else if (y < 0) {
        // Two-digit years turn at 70: "69" becomes 2069 and "70" becomes 1970.
        y = token.size() <= 2 ? (value < 70 ? 2000 + value : 1900 + value) : value;
      }
    } else if (m == 0) {
      m = MonthNumber(token);
    }
  }
  // An incomplete date never counts as past, so the cookie is kept.
  if (d == 0 || m == 0 || y < 0) return false;
  if (y != year) return y < year;
  if (m != month) return m < month;
  return d < day;
}

bool InternetSetCookie(std::u16string_view url, std::u16string_view cookie) { return Store(url, cookie, false); }

DWORD InternetSetCookieEx(std::u16string_view url, std::u16string_view cookie, DWORD flags) {
  // Other flag bits are ignored.
  return Store(url, cookie, (flags & kCookieFlagHttpOnly) != 0) ? 1 : 0;
}

std::optional<std::u16string> InternetGetCookie(std::u16string_view url) {
  const std::u16string host = CookieHostOf(url);
  Jar& jar = ProcessJar();
  std::lock_guard<qv::locks::Mutex> lock(jar.mutex);
  const auto it = jar.hosts.find(host);
  if (it == jar.hosts.end()) return std::nullopt;
  std::u16string text;
  for (const JarCookie& cookie : it->second) {
    if (cookie.httpOnly) continue;
    if (!text.empty()) text += u"; ";
    text += cookie.name + u"=" + cookie.value;
  }
  // Also reached when the host has only HTTP-only cookies, or when its last cookie was deleted and
  // an empty list remains.
  if (text.empty()) return std::nullopt;
  return text;
}

void ClearProcessCookieJar() {
  Jar& jar = ProcessJar();
  std::lock_guard<qv::locks::Mutex> lock(jar.mutex);
  jar.hosts.clear();
}

}  // namespace qv::transport
