#include "shared/log/secret_mask.h"

#include <algorithm>

#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "shared/log/log_secrets.h"
#include "shared/text/utf8_chars.h"

namespace qv::shared {
namespace {

constexpr std::size_t kMaskSize = sizeof kSecretMask - 1;

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
    if (qv::text::EqualsNoCase(text.substr(i, part.size()), part)) return true;
  return false;
}

enum class KeyKind { kNone, kValue, kRestOfLine, kAuthorization, kCookieHeader, kSetCookieHeader };

KeyKind KindOf(std::string_view key) {
  using qv::text::EqualsNoCase;
  if (EqualsNoCase(key, "authorization") || EqualsNoCase(key, "proxy-authorization")) return KeyKind::kAuthorization;
  if (EqualsNoCase(key, "cookie")) return KeyKind::kCookieHeader;
  if (EqualsNoCase(key, "set-cookie") || EqualsNoCase(key, "set-cookie2")) return KeyKind::kSetCookieHeader;
  if (ContainsNoCase(key, "cookie")) return KeyKind::kRestOfLine;
  static constexpr std::string_view kTelling[] = {"password", "passwd",      "pwd",        "pswrd",
                                                  "secret",   "token",       "apikey",     "api_key",
                                                  "api-key",  "session_key", "sessionkey", "credential",
                                                  "authorization"};
  for (std::string_view word : kTelling)
    if (ContainsNoCase(key, word)) return KeyKind::kValue;
  return KeyKind::kNone;
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

std::size_t SkipBlanks(std::string_view text, std::size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return i;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Where a value written without quotes or a length prefix ends.
std::size_t PlainValueEnd(std::string_view text, std::size_t i) {
  std::size_t j = i;
  while (j < text.size()) {
    const char d = text[j];
    if (d == ' ' || d == '\t' || IsLineEnd(d) || d == ',' || d == ';' || d == '&' || d == '}' || d == ']' ||
        d == ')' || d == '"' || d == '<')
      break;
    ++j;
  }
  return j;
}

// Masks one value starting at i (blanks already skipped); returns the
// position after it.
std::size_t MaskValue(std::string_view text, std::size_t i, std::string& out) {
  if (i >= text.size()) return i;
  const char c = text[i];
  if (c == '"' || c == '\'') {
    // A value may be written as several quoted parts in a row
    // ("a" "b"): every part belongs to it.
    std::size_t start = i;
    std::size_t next = i;
    do {
      std::size_t j = start + 1;
      while (j < text.size() && text[j] != c) {
        if (text[j] == '\\' && j + 1 < text.size()) ++j;
        ++j;
      }
      out.append(text.substr(next, start - next));
      out.push_back(c);
      out += kSecretMask;
      if (j < text.size()) out.push_back(c);
      next = j < text.size() ? j + 1 : j;
      start = SkipBlanks(text, next);
    } while (start > next && start < text.size() && text[start] == c);
    return next;
  }
  if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
    // A quoted value inside a quoted value: \"...\".
    const std::size_t end = text.find("\\\"", i + 2);
    out += "\\\"";
    out += kSecretMask;
    if (end == std::string_view::npos) return text.size();
    out += "\\\"";
    return end + 2;
  }
  if (c == '\\' && i + 9 < text.size() && text[i + 9] == '\\') {
    unsigned long count = 0;
    bool prefix = true;
    for (std::size_t k = 1; k <= 8 && prefix; ++k) {
      const int d = HexDigit(text[i + k]);
      prefix = d >= 0;
      count = count * 16 + static_cast<unsigned long>(d < 0 ? 0 : d);
    }
    if (prefix) {
      out += kSecretMask;
      // The count is no promise (a hand-made record may carry one shorter
      // than its value): the value is masked at least as far as it would
      // reach without one. A value the registered pass has already masked
      // no longer fits its count either.
      const std::size_t plainEnd = PlainValueEnd(text, i + 10);
      if (text.compare(i + 10, kMaskSize, kSecretMask) == 0) return std::max(i + 10 + kMaskSize, plainEnd);
      // The count is in characters; skipping whole UTF-8 characters stays
      // close enough for either build's count.
      std::size_t j = i + 10;
      for (unsigned long k = 0; k < count && j < text.size(); ++k) j += Utf8CharLengthAt(text, j);
      return std::max(j, plainEnd);
    }
  }
  const std::size_t j = PlainValueEnd(text, i);
  if (j > i) out += kSecretMask;
  return j;
}

// After a cookie header name: every "name=value" keeps its name.
std::size_t MaskCookieList(std::string_view text, std::size_t i, bool first_only, std::string& out) {
  bool masked_one = false;
  while (i < text.size() && !IsLineEnd(text[i])) {
    const char c = text[i];
    if (c == '=' && !(first_only && masked_one)) {
      out.push_back('=');
      ++i;
      std::size_t j = i;
      while (j < text.size() && text[j] != ';' && !IsLineEnd(text[j])) ++j;
      if (j > i) out += kSecretMask;
      i = j;
      masked_one = true;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return i;
}

std::size_t MaskRestOfLine(std::string_view text, std::size_t i, std::string& out) {
  std::size_t j = i;
  while (j < text.size() && !IsLineEnd(text[j])) ++j;
  if (j > i) out += kSecretMask;
  return j;
}

std::size_t MaskAuthorization(std::string_view text, std::size_t i, std::string& out) {
  // Keep the scheme word ("Basic", "Bearer", ...), mask its credentials.
  std::size_t j = i;
  while (j < text.size() && ((text[j] >= 'a' && text[j] <= 'z') || (text[j] >= 'A' && text[j] <= 'Z'))) ++j;
  if (j > i && j < text.size() && text[j] == ' ') {
    out.append(text.substr(i, j + 1 - i));
    return MaskRestOfLine(text, j + 1, out);
  }
  return MaskRestOfLine(text, i, out);
}

// "scheme://user:password@host": the password part.
bool MaskUrlPassword(std::string_view text, std::size_t& i, std::string& out) {
  if (text.compare(i, 3, "://") != 0) return false;
  std::size_t j = i + 3;
  std::size_t colon = std::string_view::npos;
  while (j < text.size()) {
    const char c = text[j];
    if (c == '@') break;
    if (c == '/' || c == ' ' || IsLineEnd(c) || c == '"' || c == '?' || c == '#') return false;
    if (c == ':' && colon == std::string_view::npos) colon = j;
    ++j;
  }
  if (j >= text.size() || colon == std::string_view::npos) return false;
  out.append(text.substr(i, colon + 1 - i));
  out += kSecretMask;
  out.push_back('@');
  i = j + 1;
  return true;
}

std::string MaskByName(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ':' && MaskUrlPassword(text, i, out)) continue;
    const bool word_start = IsWordChar(text[i]) && (i == 0 || !IsWordChar(text[i - 1]));
    if (!word_start) {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && IsWordChar(text[end])) ++end;
    const std::string_view key = text.substr(i, end - i);
    out.append(key);
    i = end;
    const KeyKind kind = KindOf(key);
    if (kind == KeyKind::kNone) continue;
    // What may stand between a name and its value: a closing quote of a
    // quoted name, a bracket, blanks, then ":", "=" or "->".
    std::size_t j = i;
    if (j < text.size() && text[j] == '\\' && j + 1 < text.size() && text[j + 1] == '"') j += 2;
    if (j < text.size() && (text[j] == '"' || text[j] == '\'' || text[j] == ']')) ++j;
    j = SkipBlanks(text, j);
    std::size_t separator_end;
    if (j < text.size() && (text[j] == ':' || text[j] == '=')) {
      separator_end = j + 1;
    } else if (text.compare(j, 2, "->") == 0) {
      separator_end = j + 2;
    } else {
      continue;
    }
    // "://" after a name is a URL, not a value.
    if (text.compare(j, 3, "://") == 0) continue;
    separator_end = SkipBlanks(text, separator_end);
    out.append(text.substr(i, separator_end - i));
    i = separator_end;
    switch (kind) {
      case KeyKind::kAuthorization:
        i = MaskAuthorization(text, i, out);
        break;
      case KeyKind::kCookieHeader:
        i = MaskCookieList(text, i, false, out);
        break;
      case KeyKind::kSetCookieHeader:
        i = MaskCookieList(text, i, true, out);
        break;
      case KeyKind::kRestOfLine:
        i = MaskRestOfLine(text, i, out);
        break;
      default:
        // Also over a value the registered pass has masked in part: what
        // follows the mask is still the value.
        i = MaskValue(text, i, out);
        break;
    }
  }
  return out;
}

void ReplaceAll(std::string& text, std::string_view value) {
  if (value.empty()) return;
  for (std::size_t at = text.find(value); at != std::string::npos; at = text.find(value, at + kMaskSize))
    text.replace(at, value.size(), kSecretMask);
}

// Registered values go first: the name-based pass masks a value only up
// to where it seems to end and would leave the rest of a longer secret for
// nobody to find.
std::string MaskRegistered(std::string_view text) {
  std::string out(text);
  ForEachLogSecret([&out](const std::string& form) { ReplaceAll(out, form); });
  return out;
}

}  // namespace

std::string MaskSecrets(std::string_view text) { return MaskByName(MaskRegistered(text)); }

std::u16string MaskSecrets(std::u16string_view text) {
  const std::string bytes = qv::text::Utf16ToUtf8(text);
  const std::string masked = MaskSecrets(bytes);
  // Unchanged text keeps its exact units (a lone surrogate would not come
  // back from UTF-8).
  if (masked == bytes) return std::u16string(text);
  return qv::text::Utf8ToUtf16(masked);
}

}  // namespace qv::shared
