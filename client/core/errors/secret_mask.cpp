/*
 * Scans a text once from left to right for names that suggest a secret and replaces the value
 * after each with a fixed mask. MaskSecrets finds a name and its separator, then ValueEnd decides
 * from the value's first characters how far it reaches. Text between masked values is copied
 * unchanged.
 */
#include "client/core/errors/secret_mask.h"

#include <array>

#include "client/core/records/frec_name.h"

namespace qv::core {
namespace {

bool IsNameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'-';
}

std::u16string Folded(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) c = FoldAscii(c);
  return out;
}

// Matches a word anywhere in the name and ignores ASCII case, so "AccessToken" and "db_password"
// both count.
bool IsSecretName(std::u16string_view name) {
  static constexpr std::array<std::u16string_view, 10> kWords = {
      u"password", u"passwd", u"pwd",    u"token",         u"cookie",
      u"secret",   u"apikey", u"api_key", u"authorization", u"credential"};
  const std::u16string folded = Folded(name);
  for (const std::u16string_view word : kWords) {
    if (folded.find(word) != std::u16string::npos) return true;
  }
  return false;
}

// Header names whose whole line is the secret.
bool IsHeaderName(std::u16string_view name) {
  // Compares the whole name, unlike IsSecretName: "Set-Cookie" is a header, "my-cookie" is not.
  const std::u16string folded = Folded(name);
  return folded == u"cookie" || folded == u"set-cookie" || folded == u"authorization" ||
         folded == u"proxy-authorization";
}

bool EndsBareValue(char16_t c) {
  switch (c) {
    case u' ': case u'\t': case u'\r': case u'\n': case u',': case u';': case u'&':
    case u'{': case u'}': case u'"': case u'\'': case u')': case u']': case u'<':
      return true;
    default:
      return false;
  }
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// End of the value that starts at `pos` (exclusive), for the value forms
// of record texts and of plain name=value texts.
std::size_t ValueEnd(std::u16string_view text, std::size_t pos, bool header) {
  if (header) {
    while (pos < text.size() && text[pos] != u'\r' && text[pos] != u'\n') ++pos;
    return pos;
  }
  if (pos < text.size() && text[pos] == u'"') {
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
      // Skips the escaped character, so \" does not end the value. A quote that is never closed
      // masks up to the end of the text.
      if (text[i] == u'\\') {
        ++i;
      } else if (text[i] == u'"') {
        return i + 1;
      }
    }
    return text.size();
  }
  // Length-prefixed form: a backslash, eight hex digits, a backslash, then that many characters.
  // "\00000005\hello" at pos 0 ends at 10 + 5 = 15, whatever characters the value holds.
  if (text.size() - pos >= 10 && text[pos] == u'\\' && text[pos + 9] == u'\\') {
    std::size_t count = 0;
    bool digits = true;
    for (std::size_t i = pos + 1; i < pos + 9 && digits; ++i) {
      const int d = HexDigit(text[i]);
      digits = d >= 0;
      count = count * 16 + static_cast<std::size_t>(d < 0 ? 0 : d);
    }
    // The count is cut to what is left, so a length larger than the text cannot lead past its end.
    // With a non-hex digit the value is read as a bare one below.
    if (digits) return pos + 10 + std::min(count, text.size() - pos - 10);
  }
  while (pos < text.size() && !EndsBareValue(text[pos])) ++pos;
  return pos;
}

}  // namespace

std::u16string MaskSecrets(std::u16string_view text) {
  std::u16string out;
  std::size_t copied = 0;  // text before this position is already in out
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsNameChar(text[i])) {
      ++i;
      continue;
    }
    const std::size_t nameStart = i;
    while (i < text.size() && IsNameChar(text[i])) ++i;
    const std::u16string_view name = text.substr(nameStart, i - nameStart);
    if (!IsSecretName(name)) continue;

    std::size_t j = i;
    if (j < text.size() && text[j] == u'"') ++j;  // "name": value
    while (j < text.size() && (text[j] == u' ' || text[j] == u'\t')) ++j;
    if (j >= text.size() || (text[j] != u':' && text[j] != u'=')) continue;
    // Only a colon makes a header line: "Cookie: a=1; b=2" loses the whole rest of the line, while
    // "cookie=a; x" loses just "a".
    const bool header = text[j] == u':' && IsHeaderName(name);
    ++j;
    while (j < text.size() && (text[j] == u' ' || text[j] == u'\t')) ++j;
    const std::size_t end = ValueEnd(text, j, header);
    // An empty value gets no mask; scanning goes on right after the name.
    if (end == j) continue;

    // Keeps the name, separator and blanks, then writes the mask over the value with its quotes or
    // length prefix: "pwd=abc, x" becomes "pwd=***, x".
    out.append(text.substr(copied, j - copied));
    out.append(kMaskedSecret);
    copied = end;
    // Resumes behind the value, so nothing inside it is taken for another name.
    i = end;
  }
  // A replaced value ends after position 0, so 0 here means that nothing was masked.
  if (copied == 0) return std::u16string(text);
  out.append(text.substr(copied));
  return out;
}

}  // namespace qv::core
