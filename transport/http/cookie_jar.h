#pragma once
// The process's browser-side cookie jar: the cookies that browser windows
// and later sessions of the same process see. It lives in the process and
// keeps cookies per host. A cookie set with the HTTP-only flag is kept but
// never read back by the plain getter, as browser windows cannot read it.
#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/types.h"

namespace qv::transport {

constexpr DWORD kCookieFlagHttpOnly = 0x2000;

// The cookie text is "name=value" with optional attributes; an Expires
// attribute with a date before today deletes the cookie. False for a URL
// without a host or a text without a cookie.
bool InternetSetCookie(std::u16string_view url, std::u16string_view cookie);
// Answers 1 when the cookie was accepted, 0 otherwise.
DWORD InternetSetCookieEx(std::u16string_view url, std::u16string_view cookie, DWORD flags);
// "a=1; b=2" for the URL's host; nothing when it has no readable cookie.
std::optional<std::u16string> InternetGetCookie(std::u16string_view url);

// Forgets every cookie of the jar (tests start from an empty jar).
void ClearProcessCookieJar();

// The cookie scope of a URL: its host in lower case (the whole text in
// lower case when it is not a URL).
std::u16string CookieHostOf(std::u16string_view url);

// True when the Expires value ("Thu, 01-Jan-1970 00:00:00 GMT" and the
// other HTTP date forms) names a day before the given one.
bool ExpiresBefore(std::u16string_view expires, int year, int month, int day);

}  // namespace qv::transport
