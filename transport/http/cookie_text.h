#pragma once
// Cookie texts: splitting "name=value; attr=value; ..." into parts, telling
// cookie parts from attributes, and keeping values out of the log.
#include <string>
#include <string_view>
#include <vector>

namespace qv::transport {

// The trimmed parts between ";" separators, the last one included; empty
// parts are dropped. A text without "=" gives no parts.
std::vector<std::u16string> SplitCookieParts(std::u16string_view text);

// The text before the first "=" (the whole part when it has none).
std::u16string_view CookieName(std::u16string_view part);
// The text after the first "=" (empty when there is none).
std::u16string_view CookieValue(std::u16string_view part);

// True for the attribute names of a Set-Cookie line (Comment, Domain,
// Max-Age, Path, Secure, Version, HttpOnly, Expires, SameSite; letter case
// ignored) and for parts without "=" (which have no name).
bool IsCookieAttribute(std::u16string_view part);

// A value that deletes its cookie: empty, or an empty quoted text.
bool IsDeletionValue(std::u16string_view value);

// The text with each cookie value replaced by "***" (names stay readable).
std::u16string MaskCookieValues(std::u16string_view text);

}  // namespace qv::transport
