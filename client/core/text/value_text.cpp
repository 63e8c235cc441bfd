/*
 * Turns flags and numbers into the short texts used in requests and reads them back, without
 * reporting errors: unreadable input gives VARIANT_FALSE or 0.
 */
#include "client/core/text/value_text.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "client/core/text/wide_space.h"

VARIANT_BOOL IsYesVariantBool(const OLECHAR* text) {
  // The second unit is read only after a "Y" or "y", so an empty text is not read past its NUL;
  // "Yes" gives VARIANT_FALSE.
  return text && (text[0] == u'Y' || text[0] == u'y') && text[1] == u'\0' ? VARIANT_TRUE : VARIANT_FALSE;
}

CBstr BoolToYN(VARIANT_BOOL value) { return CBstr(value ? u"Y" : u"N"); }

VARIANT LongToVariantText(LONG value) {
  VARIANT result;
  VariantInit(&result);
  CBstr(value).CopyToVariant(&result);
  return result;
}

LONG StrToLong(const OLECHAR* text) { return text ? StrToLong(std::u16string_view(text)) : 0; }

LONG StrToLong(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && qv::core::IsWideSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  // Accumulated as a magnitude one past the 32-bit range at most.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<LONG>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // Capping at each digit keeps the product far inside 64 bits, however many digits follow.
    magnitude = std::min<std::int64_t>(magnitude * 10 + (text[i] - u'0'), kLimit);
  }
  // The cap is 2147483648, so "-99999999999" gives exactly the smallest LONG; the positive side
  // needs one more cut to 2147483647.
  if (negative) return static_cast<LONG>(-magnitude);
  return static_cast<LONG>(std::min<std::int64_t>(magnitude, std::numeric_limits<LONG>::max()));
}
