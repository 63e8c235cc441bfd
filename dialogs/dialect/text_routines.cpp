/*
 * Parses and shows dates in the user's locale, orders date texts, and trims and splits UTF-8 text.
 * The same date text can therefore parse differently under another user's settings.
 * CompareDateTexts parses both sides with TryTextToDateTime, and the splitter walks text and
 * delimiters by whole characters under one length rule.
 */
#include "dialogs/dialect/text_routines.h"

#include "platform/automation/bstr.h"
#include "platform/automation/oledate.h"
#include "platform/automation/variant_convert.h"
#include "platform/text/utf.h"
#include "shared/text/dbcs.h"
#include "shared/text/string_routines.h"

namespace qv::dialogs {

namespace {

// The length of the whole character that starts at `position`.
std::size_t CharacterLength(std::string_view text, std::size_t position) {
  const std::size_t length = qv::text::Utf8SequenceLength(static_cast<unsigned char>(text[position]));
  // A byte that starts no sequence, or a sequence cut short by the end, counts as one byte; this
  // keeps the callers' loops moving.
  if (length == 0 || position + length > text.size()) return 1;
  return length;
}

bool IsDelimiter(std::string_view character, std::string_view delimiters) {
  for (std::size_t i = 0; i < delimiters.size();) {
    const std::size_t length = CharacterLength(delimiters, i);
    if (delimiters.substr(i, length) == character) return true;
    i += length;
  }
  return false;
}

}  // namespace

bool TryTextToDateTime(std::string_view text, DATE& value) {
  if (text.empty()) return false;
  const std::u16string wide = qv::text::Utf8ToUtf16(text);
  DATE parsed = 0;
  if (FAILED(VarDateFromStr(wide.c_str(), LOCALE_USER_DEFAULT, 0, &parsed))) return false;
  // The caller's value is set only after a successful parse, so a failure leaves it as it was.
  value = parsed;
  return true;
}

int CompareDateTexts(std::string_view a, std::string_view b) {
  DATE first = 0;
  DATE second = 0;
  const bool has_first = TryTextToDateTime(a, first);
  const bool has_second = TryTextToDateTime(b, second);
  if (has_first && has_second) return first > second ? 1 : (first < second ? -1 : 0);
  if (has_first) return 1;
  if (has_second) return -1;
  return 0;
}

std::string TrimBoth(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && qv::shared::IsSpaceChar(text[first])) ++first;
  return qv::shared::TrimRightDBCS(text.substr(first));
}

void SplitStringMulti(std::string_view text, std::string_view delimiters, std::vector<std::string>& list) {
  list.clear();
  if (delimiters.empty()) return;
  std::size_t part_start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = CharacterLength(text, i);
    if (IsDelimiter(text.substr(i, length), delimiters)) {
      list.emplace_back(text.substr(part_start, i - part_start));
      part_start = i + length;
    }
    i += length;
  }
  // The rest is added even when empty: "a;b;" split at ";" gives "a", "b" and "", and an empty
  // text gives one empty part.
  list.emplace_back(text.substr(part_start));
}

}  // namespace qv::dialogs

namespace qv::dialogs {

std::string ShortDateText(int month, int day, int year) {
  SYSTEMTIME day_of{};
  day_of.wYear = static_cast<WORD>(year);
  day_of.wMonth = static_cast<WORD>(month);
  day_of.wDay = static_cast<WORD>(day);
  double value = 0;
  // The ranges are tested on the ints, because the WORD casts above would turn month 65537 into 1.
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 ||
      !SystemTimeToVariantTime(&day_of, &value))
    return {};
  BSTR shown = nullptr;
  if (FAILED(VarBstrFromDate(value, LOCALE_USER_DEFAULT, VAR_DATEVALUEONLY, &shown)) || shown == nullptr) return {};
  std::string text = qv::text::Utf16ToUtf8(reinterpret_cast<const char16_t*>(shown));
  // The BSTR belongs to this function once VarBstrFromDate succeeds, so it is freed after the
  // copy.
  SysFreeString(shown);
  return text;
}

}  // namespace qv::dialogs
