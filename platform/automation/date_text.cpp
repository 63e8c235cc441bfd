/*
 * Turns a DATE into locale text and locale text back into a DATE. Formatting breaks the DATE into
 * calendar fields, decides whether date, time or both appear, and expands the locale's patterns.
 * Parsing cuts the text into tokens, takes out the time around its first colon, and reads what
 * remains as a date in the field order of the locale's short date format. Parsing takes nothing
 * from the locale's time format, so hours, minutes and seconds are recognised by colons alone.
 */
#include "platform/automation/date_text.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/automation/number_text.h"
#include "platform/automation/oledate.h"
#include "platform/automation/variant_convert.h"
#include "platform/text/case.h"

namespace qv::automation_detail {

namespace {

// Appends value in decimal, padded with leading zeros to minDigits and never cut: 5 with width 2
// gives "05", 123 gives "123". The do loop runs once even for 0, so zero still yields a digit.
void AppendNumber(std::u16string& out, unsigned value, int minDigits) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  while (static_cast<int>(digits.size()) < minDigits) digits.insert(digits.begin(), u'0');
  out += digits;
}

// Expands one date or time pattern for the given calendar fields.
std::u16string ExpandPattern(std::u16string_view pattern, const SYSTEMTIME& st,
                             const TextLocale& locale) {
  std::u16string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char16_t c = pattern[i];
    if (c == u'\'') {
      // Quoted literal; two quotes stand for one.
      ++i;
      while (i < pattern.size()) {
        if (pattern[i] == u'\'') {
          if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
            out.push_back(u'\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out.push_back(pattern[i++]);
      }
      continue;
    }
    std::size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    const int width = run >= 2 ? 2 : 1;
    const unsigned hour12 = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
    const std::u16string& designator = st.wHour < 12 ? locale.amDesignator : locale.pmDesignator;
    switch (c) {
      case u'd': AppendNumber(out, st.wDay, width); break;
      case u'M': AppendNumber(out, st.wMonth, width); break;
      case u'y':
        // For 2005, y gives "5", yy gives "05", and three or more letters give "2005".
        if (run <= 2) {
          AppendNumber(out, st.wYear % 100, width);
        } else {
          AppendNumber(out, st.wYear, 4);
        }
        break;
      case u'H': AppendNumber(out, st.wHour, width); break;
      case u'h': AppendNumber(out, hour12, width); break;
      case u'm': AppendNumber(out, st.wMinute, width); break;
      case u's': AppendNumber(out, st.wSecond, width); break;
      case u't':
        out += run == 1 ? designator.substr(0, 1) : designator;
        break;
      default: out.append(run, c); break;
    }
    i += run;
  }
  return out;
}

enum class TokenKind { kNumber, kSeparator, kColon, kWord };

// One lexical unit of the text. For a number both value and digits count: "05" and "5" have the
// same value, but the length decides how a year or a fraction of a second is read.
struct Token {
  explicit Token(TokenKind k) : kind(k) {}
  TokenKind kind;
  unsigned value = 0;   // kNumber
  int digits = 0;       // kNumber
  char16_t separator = 0;
  std::u16string word;  // kWord
};

// Accepts the three common separators in every locale, plus each unquoted character of the short
// date format that is not a field letter or blank.
bool IsDateSeparator(char16_t c, const TextLocale& locale) {
  if (c == u'/' || c == u'-' || c == u'.') return true;
  bool quoted = false;
  for (char16_t p : locale.shortDateFormat) {
    if (p == u'\'') quoted = !quoted;
    if (quoted || p == u'\'' || p == u'd' || p == u'M' || p == u'y' || IsBlank(p)) continue;
    if (p == c) return true;
  }
  return false;
}

// Splits text into tokens and drops blanks. Characters of no other class gather into words, so
// unknown text is not refused here but by the grammar in ParseDateText.
std::optional<std::vector<Token>> Tokenize(std::u16string_view text, const TextLocale& locale) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (IsBlank(c)) {
      ++i;
    } else if (c >= u'0' && c <= u'9') {
      Token t(TokenKind::kNumber);
      while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        // Nine digits at most keep value below 1,000,000,000, which fits a 32-bit unsigned; a
        // longer number fails the whole text.
        if (t.digits >= 9) return std::nullopt;
        t.value = t.value * 10 + (text[i] - u'0');
        ++t.digits;
        ++i;
      }
      tokens.push_back(t);
    } else if (c == u':') {
      tokens.emplace_back(TokenKind::kColon);
      ++i;
    } else if (IsDateSeparator(c, locale)) {
      Token t(TokenKind::kSeparator);
      t.separator = c;
      tokens.push_back(t);
      ++i;
    } else {
      Token t(TokenKind::kWord);
      while (i < text.size() && !IsBlank(text[i]) && !(text[i] >= u'0' && text[i] <= u'9') &&
             text[i] != u':' && !IsDateSeparator(text[i], locale)) {
        t.word.push_back(text[i++]);
      }
      tokens.push_back(std::move(t));
    }
  }
  return tokens;
}

// Order of day, month and year in the locale's short date: "MDY", "DMY" or "YMD".
std::u16string FieldOrder(const TextLocale& locale) {
  std::u16string order;
  bool quoted = false;
  for (char16_t p : locale.shortDateFormat) {
    if (p == u'\'') quoted = !quoted;
    if (quoted) continue;
    const char16_t field = p == u'd' ? u'D' : p == u'M' ? u'M' : p == u'y' ? u'Y' : 0;
    if (field && order.find(field) == std::u16string::npos) order.push_back(field);
  }
  // The result holds each letter exactly once, which ParseDateText relies on to find its year
  // token.
  return order.size() == 3 ? order : u"MDY";
}

bool IsNumber(const std::vector<Token>& t, std::size_t i) {
  return i < t.size() && t[i].kind == TokenKind::kNumber;
}

// Returns 1 for AM, 2 for PM and 0 for neither. The English forms work in every locale, beside the
// locale's own.
int MatchDesignator(const Token& token, const TextLocale& locale) {
  if (token.kind != TokenKind::kWord) return 0;
  const std::u16string_view w = token.word;
  if (qv::text::EqualsNoCase(w, locale.amDesignator) || qv::text::EqualsNoCase(w, u"AM") ||
      qv::text::EqualsNoCase(w, u"A")) {
    return 1;
  }
  if (qv::text::EqualsNoCase(w, locale.pmDesignator) || qv::text::EqualsNoCase(w, u"PM") ||
      qv::text::EqualsNoCase(w, u"P")) {
    return 2;
  }
  return 0;
}

}  // namespace

HRESULT FormatDateText(DATE date, ULONG dateFlags, const TextLocale& locale, std::u16string* out) {
  SYSTEMTIME st;
  if (!VariantTimeToSystemTime(date, &st)) return DISP_E_OVERFLOW;
  // 1899-12-30 is day zero of the DATE scale, so a value on that day counts as a bare time: 0.5
  // shows as "12:00:00" in the invariant locale.
  const bool hasDate = !(st.wYear == 1899 && st.wMonth == 12 && st.wDay == 30);
  const bool hasTime = st.wHour || st.wMinute || st.wSecond || st.wMilliseconds;
  bool showDate;
  bool showTime;
  if (dateFlags & VAR_DATEVALUEONLY) {
    showDate = true;
    showTime = false;
  } else if (dateFlags & VAR_TIMEVALUEONLY) {
    showDate = false;
    showTime = true;
  } else {
    showDate = hasDate;
    showTime = hasTime || !hasDate;
  }
  std::u16string text;
  if (showDate) text = ExpandPattern(locale.shortDateFormat, st, locale);
  if (showTime) {
    if (!text.empty()) text.push_back(u' ');
    text += ExpandPattern(locale.timeFormat, st, locale);
  }
  *out = std::move(text);
  return S_OK;
}

HRESULT ParseDateText(std::u16string_view text, ULONG dateFlags, const TextLocale& locale,
                      DATE* out) {
  auto tokens = Tokenize(text, locale);
  if (!tokens || tokens->empty()) return DISP_E_TYPEMISMATCH;
  std::vector<Token>& t = *tokens;

  // The time: hour:minute[:second[.fraction]] [AM|PM], at the start or the end.
  bool hasTime = false;
  unsigned hour = 0, minute = 0, second = 0, millisecond = 0;
  std::size_t timeBegin = t.size(), timeEnd = t.size();
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind != TokenKind::kColon) continue;
    if (hasTime || i == 0 || !IsNumber(t, i - 1) || !IsNumber(t, i + 1)) return DISP_E_TYPEMISMATCH;
    hasTime = true;
    timeBegin = i - 1;
    hour = t[i - 1].value;
    minute = t[i + 1].value;
    std::size_t next = i + 2;
    if (next < t.size() && t[next].kind == TokenKind::kColon) {
      if (!IsNumber(t, next + 1)) return DISP_E_TYPEMISMATCH;
      second = t[next + 1].value;
      next += 2;
      // A point after the seconds starts a fraction only if a number follows that is not itself
      // followed by another separator.
      if (next + 1 < t.size() && t[next].kind == TokenKind::kSeparator &&
          t[next].separator == u'.' && IsNumber(t, next + 1) &&
          (next + 2 >= t.size() || t[next + 2].kind != TokenKind::kSeparator)) {
        const Token& fraction = t[next + 1];
        unsigned ms = fraction.value;
        int digits = fraction.digits;
        // Scales the fraction to three digits, truncating: ".5" gives 500, ".05" gives 50, ".1239"
        // gives 123.
        for (; digits > 3; --digits) ms /= 10;
        for (; digits < 3; ++digits) ms *= 10;
        millisecond = ms;
        next += 2;
      }
    }
    if (next < t.size()) {
      if (const int designator = MatchDesignator(t[next], locale)) {
        if (hour > 12) return DISP_E_TYPEMISMATCH;
        if (designator == 1 && hour == 12) hour = 0;
        if (designator == 2 && hour < 12) hour += 12;
        ++next;
      }
    }
    timeEnd = next;
    // Resumes the scan after the time; the loop's increment adds the one taken off here. Without
    // this the colon before the seconds would be refused as a second time.
    i = next - 1;
  }
  if (hasTime && (hour > 23 || minute > 59 || second > 59)) return DISP_E_TYPEMISMATCH;

  // What is left must be a whole date: three numbers with separators.
  std::vector<Token> rest;
  if (hasTime) {
    // With tokens on both sides, joining the remains could make a date out of two unrelated
    // halves.
    if (timeBegin != 0 && timeEnd != t.size()) return DISP_E_TYPEMISMATCH;
    rest.assign(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(timeBegin));
    rest.insert(rest.end(), t.begin() + static_cast<std::ptrdiff_t>(timeEnd), t.end());
  } else {
    rest = t;
  }
  bool hasDate = false;
  unsigned year = 0, month = 0, day = 0;
  if (!rest.empty()) {
    if (rest.size() != 5 || !IsNumber(rest, 0) || rest[1].kind != TokenKind::kSeparator ||
        !IsNumber(rest, 2) || rest[3].kind != TokenKind::kSeparator || !IsNumber(rest, 4)) {
      return DISP_E_TYPEMISMATCH;
    }
    const Token* fields[3] = {&rest[0], &rest[2], &rest[4]};
    // A year written with three or more digits comes first whatever the locale.
    const std::u16string order = fields[0]->digits >= 3 ? u"YMD" : FieldOrder(locale);
    const Token* yearToken = nullptr;
    for (int k = 0; k < 3; ++k) {
      if (order[k] == u'Y') yearToken = fields[k];
      if (order[k] == u'M') month = fields[k]->value;
      if (order[k] == u'D') day = fields[k]->value;
    }
    year = yearToken->value;
    // Two-digit years map to 1930 through 2029: 29 gives 2029, 30 gives 1930. "0029" has four
    // digits and stays 29.
    if (yearToken->digits <= 2) year += year < 30 ? 2000 : 1900;
    hasDate = true;
  }

  // Cleared only after the checks above, so a malformed time fails even when the caller wants just
  // the date.
  if (dateFlags & VAR_DATEVALUEONLY) hour = minute = second = millisecond = 0;
  if (hasDate && !(dateFlags & VAR_TIMEVALUEONLY)) {
    // Bounds the values before they narrow to WORD, where a nine-digit number would wrap. The
    // length of the month is not checked here.
    if (year > 9999 || month > 12 || day > 31) return DISP_E_TYPEMISMATCH;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    st.wMilliseconds = static_cast<WORD>(millisecond);
    if (!SystemTimeToVariantTime(&st, out)) return DISP_E_TYPEMISMATCH;
    return S_OK;
  }
  *out = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / 86400000.0;
  return S_OK;
}

}  // namespace qv::automation_detail
