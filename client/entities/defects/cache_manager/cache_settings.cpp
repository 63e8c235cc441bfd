/*
 * Turns the text values of one ini section into the numbers and yes/no answers that steer a cache
 * sweep, and writes back the time of the last run. Two parsers do the reading: a signed decimal
 * one and an unsigned hexadecimal one, both clamping large input. The queries read the ini object
 * afresh at each call, so no setting is remembered here. LastRunTime is the one value kept in
 * hexadecimal.
 */
#include "client/entities/defects/cache_manager/cache_settings.h"

#include <cstdio>
#include <limits>

#include "client/core/module/ini_file.h"

namespace qv::defects {
namespace {

constexpr ULONGLONG kHundredMegabytes = 104857600;

std::u16string_view SkipBlanks(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  return text;
}

// -1 marks the end of a number. In base 10 the letter 'a' yields 10, which is not below the base,
// so "12ab" reads as 12.
int DigitValue(char16_t c, int base) {
  int value = -1;
  if (c >= u'0' && c <= u'9') value = c - u'0';
  if (c >= u'a' && c <= u'f') value = c - u'a' + 10;
  if (c >= u'A' && c <= u'F') value = c - u'A' + 10;
  return value < base ? value : -1;
}

// Digits beyond the range keep the largest value rather than wrapping
// into a small limit or a recent time.
ULONGLONG LeadingNumber(std::u16string_view text, int base) {
  ULONGLONG value = 0;
  for (const char16_t c : text) {
    const int digit = DigitValue(c, base);
    if (digit < 0) break;
    // Tested before multiplying, since the product itself could already wrap.
    if (value > (std::numeric_limits<ULONGLONG>::max() - static_cast<ULONGLONG>(digit)) / base) {
      return std::numeric_limits<ULONGLONG>::max();
    }
    value = value * base + static_cast<ULONGLONG>(digit);
  }
  return value;
}

}  // namespace

LONGLONG DecimalSetting(std::u16string_view text) {
  text = SkipBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  const ULONGLONG magnitude = LeadingNumber(text, 10);
  const auto largest = static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max());
  const LONGLONG value = static_cast<LONGLONG>(magnitude > largest ? largest : magnitude);
  // The magnitude is at most the largest LONGLONG here, so negating it cannot overflow.
  return negative ? -value : value;
}

ULONGLONG HexadecimalSetting(std::u16string_view text) {
  text = SkipBlanks(text);
  if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) text.remove_prefix(2);
  return LeadingNumber(text, 16);
}

bool CacheManagerEnabled(const CIniFile& ini) {
  if (!ini.IniSectionExists(kCacheManagerSection)) return false;
  const CBstr enable = ini.GetValue(kCacheManagerSection, u"Enable");
  return !enable.IsEmpty() && DecimalSetting(enable.View()) != 0;
}

bool SweepIsDue(const CIniFile& ini, LONGLONG nowSeconds) {
  if (!ini.IniSectionExists(kCacheManagerSection)) return true;
  const CBstr last = ini.GetValue(kCacheManagerSection, u"LastRunTime");
  const CBstr period = ini.GetValue(kCacheManagerSection, u"CleanupPeriod");
  // Only an empty value takes the default; a text without digits reads as 0 seconds.
  const LONGLONG seconds = period.IsEmpty() ? kDefaultCleanupPeriod : DecimalSetting(period.View());
  const ULONGLONG lastRun = last.IsEmpty() ? 0 : HexadecimalSetting(last.View());
  if (lastRun == 0) return true;
  const auto largest = static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max());
  // Clamped before the cast, so a huge stored time stays a far future one instead of turning
  // negative.
  const LONGLONG lastSeconds = static_cast<LONGLONG>(lastRun > largest ? largest : lastRun);
  return nowSeconds - lastSeconds >= seconds;
}

ULONGLONG CacheLimitMegabytes(const CIniFile& ini, ULONGLONG volumeTotalBytes) {
  // Dividing first drops the remainder: 250 GiB holds 2560 whole hundreds of MiB, giving 12800,
  // and a volume below 100 MiB gives 0.
  ULONGLONG megabytes = volumeTotalBytes / kHundredMegabytes * 5;
  if (ini.IniSectionExists(kCacheManagerSection)) {
    const CBstr max = ini.GetValue(kCacheManagerSection, u"MaxSizeInMega");
    if (!max.IsEmpty()) megabytes = static_cast<std::uint32_t>(DecimalSetting(max.View()));
  }
  return megabytes;
}

void StoreLastRunTime(CIniFile& ini, LONGLONG nowSeconds) {
  char text[9];
  // Eight digits and the terminator fill the nine bytes exactly; 1700000000 becomes "6553f100".
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(static_cast<ULONGLONG>(nowSeconds) & 0xFFFFFFFFu));
  std::u16string wide;
  for (const char* c = text; *c; ++c) wide.push_back(static_cast<char16_t>(*c));
  ini.WriteValue(kCacheManagerSection, u"LastRunTime", wide);
}

}  // namespace qv::defects
