/*
 * Reads, combines and edits group masks kept as hexadecimal text. Group ids are split into a digit
 * index and a bit within that digit, and reads past the end of a text give 0, so masks of
 * different lengths can be combined without padding. Single-group edits and the building of a mask
 * from a collection work on a copy and assign the caller's mask only once the result is complete.
 */
#include "client/core/permissions/permission_mask.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "client/core/errors/debug_print.h"
#include "platform/text/utf.h"

namespace {

// Anything but an upper-case hexadecimal digit counts as no groups, so a
// stray character can never set bits it does not name.
int DigitValue(OLECHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return 0;
}

int DigitAt(std::u16string_view mask, std::size_t i) { return i < mask.size() ? DigitValue(mask[i]) : 0; }

OLECHAR DigitChar(int value) { return static_cast<OLECHAR>(u"0123456789ABCDEF"[value & 0xF]); }

// Group 6 gives 8 >> 2 = 2 in digit 6 / 4 = 1, so alone it is the mask "02". The id must not be
// negative, as a shift by a negative count is undefined; callers test for that first.
int GroupBit(LONG groupId) { return 8 >> (groupId % 4); }

}  // namespace

void PermissionMaskOr(CBstr& result, const CBstr& a, const CBstr& b) {
  const std::size_t length = std::max(a.View().size(), b.View().size());
  for (std::size_t i = 0; i < length; ++i) result += DigitChar(DigitAt(a.View(), i) | DigitAt(b.View(), i));
}

void PermissionMaskAnd(const CBstr& a, const CBstr& b, CBstr& result) {
  const std::size_t length = std::max(a.View().size(), b.View().size());
  std::u16string digits;
  for (std::size_t i = 0; i < length; ++i) digits += DigitChar(DigitAt(a.View(), i) & DigitAt(b.View(), i));
  // Trimmed in a separate text, so digits that result already held are not touched. Just one zero
  // goes: "F00" with "F00" appends "F0".
  if (digits.size() > 1 && digits.back() == u'0') digits.pop_back();
  result += CBstr(std::move(digits));
}

LONG PermissionMaskToLong(const CBstr& mask) {
  std::uint32_t bits = 0;
  for (LONG g = 0; g < 32; ++g) {
    // The bit order turns round: "A" holds groups 0 and 2, which become 1 + 4 = 5. The shift is
    // unsigned because group 31 lands in the sign bit.
    if (IsGroupInPermissionMask(mask, g)) bits |= std::uint32_t{1} << g;
  }
  return static_cast<LONG>(bits);
}

void PermissionMaskFromLong(LONG value, CBstr& mask) {
  const auto bits = static_cast<std::uint32_t>(value);
  LONG g = 0;
  do {
    // Value 5 on an empty mask sets group 0 ("8"), leaves group 1 clear, sets group 2 ("A") and
    // stops, as 5 >> 3 is 0. On "F" it clears only group 1 and gives "B", keeping group 3. The g <
    // 32 test must come before the shift, which is undefined for 32.
    ModifyPermissionForGroupInMask(mask, g, (bits >> g) & 1 ? u'1' : u'0');
    ++g;
  } while (g < 32 && (bits >> g) != 0);
}

bool PermissionMaskDiffersFromLong(LONG value, const CBstr& mask) {
  const std::u16string_view digits = mask.View();
  // The first 8 digits cover groups 0 to 31; a later character other than '0' cannot be matched by
  // a 32-bit value.
  for (std::size_t i = 8; i < digits.size(); ++i) {
    if (digits[i] != u'0') return true;
  }
  return PermissionMaskToLong(mask) != value;
}

bool PermissionMasksIntersect(const CBstr& a, const CBstr& b) {
  const std::size_t length = std::min(a.View().size(), b.View().size());
  for (std::size_t i = 0; i < length; ++i) {
    if ((DigitAt(a.View(), i) & DigitAt(b.View(), i)) != 0) return true;
  }
  return false;
}

// Compares texts, not bits: "00" and "0" give true although neither names a group.
bool PermissionMasksNotBothZero(const CBstr& a, const CBstr& b) { return !(a.View() == u"0" && b.View() == u"0"); }

int PermissionMaskFirstBit(const CBstr& mask) { return IsGroupInPermissionMask(mask, 0) ? 1 : 0; }

bool IsGroupInPermissionMask(const CBstr& mask, LONG groupId) {
  if (groupId < 0) return false;
  return (DigitAt(mask.View(), static_cast<std::size_t>(groupId / 4)) & GroupBit(groupId)) != 0;
}

void PermissionMaskToGroupList(const CBstr& mask, std::vector<LONG>& groupIds) {
  const auto digits = static_cast<LONG>(mask.View().size());
  for (LONG g = 0; g < digits * 4; ++g) {
    if (IsGroupInPermissionMask(mask, g)) groupIds.push_back(g);
  }
}

bool ModifyPermissionForGroupInMask(CBstr& mask, LONG groupId, OLECHAR newValue) {
  const std::string current = qv::text::Utf16ToUtf8(mask.View());
  DebugPrint("[ZEPH]     ModifyPermissionForGroupInMask: modify mask of group %d by new value %c (current mask %s)",
             static_cast<int>(groupId), static_cast<char>(newValue), current.c_str());
  if (groupId < 0) return false;
  const auto d = static_cast<std::size_t>(groupId / 4);
  const int b = groupId % 4;
  const bool set = newValue == u'1';
  std::u16string digits(mask.View());
  if (digits.size() < d + 1) digits.resize(d + 1, u'0');
  const int digit = DigitValue(digits[d]);
  // An unchanged bit leaves here before the assignment, so the padding above never reaches the
  // caller: clearing group 9 in "8" keeps "8", not "800".
  if (((digit & GroupBit(groupId)) != 0) == set) return false;
  if (set) {
    DebugPrint("[ZEPH]         Modify.. set mask byte %d, bit %d <-- 1", static_cast<int>(d), 3 - b);
    digits[d] = DigitChar(digit | GroupBit(groupId));
  } else {
    DebugPrint("[ZEPH]         Modify.. set mask byte %d, bit %d <-- 0", static_cast<int>(d), 3 - b);
    digits[d] = DigitChar(digit & ~GroupBit(groupId));
    while (digits.size() > 1 && digits.back() == u'0') digits.pop_back();
  }
  mask = CBstr(std::move(digits));
  return true;
}

HRESULT MaskFromGroupCollection(IUserGroupIds& groups, CBstr& mask) {
  LONG count = 0;
  HRESULT hr = groups.GetCount(&count);
  if (FAILED(hr)) return hr;
  std::u16string digits((kMaxMaskGroupId + 1) / 4, u'0');
  std::size_t used = 0;
  for (LONG item = 1; item <= count; ++item) {
    LONG g = 0;
    hr = groups.GetGroupId(item, &g);
    if (FAILED(hr)) return hr;
    if (g < 0 || g > kMaxMaskGroupId) return E_INVALIDARG;
    const auto d = static_cast<std::size_t>(g / 4);
    // A group listed twice stays one bit; adding it again would carry into
    // a character that is no digit.
    digits[d] = DigitChar(DigitValue(digits[d]) | GroupBit(g));
    used = std::max(used, d + 1);
  }
  // Cuts the 128-digit buffer after the last digit in use: groups 0 and 5 give "84". An empty
  // collection keeps one digit, "0".
  digits.resize(std::max<std::size_t>(used, 1));
  mask = CBstr(std::move(digits));
  return S_OK;
}
