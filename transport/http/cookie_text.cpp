#include "transport/http/cookie_text.h"

#include "platform/text/case.h"

namespace qv::transport {

namespace {

std::u16string_view Trim(std::u16string_view text) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::vector<std::u16string> SplitCookieParts(std::u16string_view text) {
  std::vector<std::u16string> parts;
  if (text.find(u'=') == std::u16string_view::npos) return parts;
  text = Trim(text);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(u';', start);
    if (end == std::u16string_view::npos) end = text.size();
    const std::u16string_view part = Trim(text.substr(start, end - start));
    if (!part.empty()) parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

std::u16string_view CookieName(std::u16string_view part) { return part.substr(0, part.find(u'=')); }

std::u16string_view CookieValue(std::u16string_view part) {
  const std::size_t equals = part.find(u'=');
  return equals == std::u16string_view::npos ? std::u16string_view() : part.substr(equals + 1);
}

bool IsCookieAttribute(std::u16string_view part) {
  if (part.find(u'=') == std::u16string_view::npos) return true;
  const std::u16string_view name = Trim(CookieName(part));
  if (name.empty()) return true;
  static const char16_t* const kAttributes[] = {u"comment", u"domain",   u"max-age", u"path",    u"secure",
                                                u"version", u"httponly", u"expires", u"samesite"};
  for (const char16_t* attribute : kAttributes) {
    if (text::EqualsNoCase(name, attribute)) return true;
  }
  return false;
}

bool IsDeletionValue(std::u16string_view value) {
  value = Trim(value);
  return value.empty() || value == u"\"\"";
}

std::u16string MaskCookieValues(std::u16string_view text) {
  std::u16string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(u';', start);
    const bool last = end == std::u16string_view::npos;
    if (last) end = text.size();
    const std::u16string_view part = text.substr(start, end - start);
    const std::size_t equals = part.find(u'=');
    if (equals == std::u16string_view::npos || IsCookieAttribute(part) || equals + 1 == part.size()) {
      out += part;
    } else {
      out += part.substr(0, equals + 1);
      out += u"***";
    }
    if (!last) out += u';';
    start = end + 1;
  }
  return out;
}

}  // namespace qv::transport
