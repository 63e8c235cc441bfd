/*
 * Refuses names by the column being set: TP_NAME goes through its own tests of content and length,
 * the other columns through a table that pairs them with refused characters. A column found in
 * neither place passes with S_OK. The first failed test ends the check with its error, so a caller
 * sees one reason at a time.
 */
#include "client/framework/field_validation/name_check.h"

#include <string_view>

#include "client/core/errors/global_errors.h"
#include "platform/text/case.h"

namespace {

constexpr LONG kBadNameCode = 5100;
constexpr UINT kCharactersMessage = 237;
constexpr UINT kParameterNameMessage = 624;
constexpr UINT kParameterTooLongMessage = 623;
constexpr int kParameterNameLimit = 250;

struct ForbiddenRow {
  // A row with fewer than five columns leaves the remaining slots as empty views.
  std::u16string_view columns[5];
  std::u16string_view characters;
};

// The characters as the message lists them, in this order.
constexpr ForbiddenRow kRows[] = {
    {{u"AL_DESCRIPTION", u"LS_NAME"}, u"\\^*"},
    {{u"MS_NAME"}, u"\\^*#<>"},
    {{u"TS_NAME"}, u"\\/:\"?'<>|*%"},
    {{u"CY_CYCLE"}, u"\\^,\"*"},
    {{u"RF_NAME", u"REL_NAME", u"RCYC_NAME", u"RQ_REQ_NAME", u"RFO_NAME"}, u"\\^*"},
    {{u"RSC_NAME"}, u"\\/:\"?'<>|*%!{}"},
    {{u"BL_NAME", u"LIB_NAME"}, u"\\/*?\"<>|"},
};

bool IsParameterNameBad(std::u16string_view value) {
  static constexpr std::u16string_view kSpecial = u"\\/<>~?%`";
  if (value.empty()) return true;
  for (char16_t c : value) {
    if (kSpecial.find(c) != std::u16string_view::npos) return true;
    // Tab, line feed and carriage return are the control characters let through.
    if (c < 32 && c != u'\t' && c != u'\n' && c != u'\r') return true;
  }
  // Upper-casing first lets one search catch "&lt;", "&Lt;" and the other spellings.
  const std::u16string upper = qv::text::ToUpper(value);
  return upper.find(u"&LT;") != std::u16string::npos || upper.find(u"&GT;") != std::u16string::npos;
}

const ForbiddenRow* RowOf(const CBstr& column) {
  for (const ForbiddenRow& row : kRows) {
    for (std::u16string_view name : row.columns) {
      // Skipping empty names keeps an empty column from matching a row's unused slots.
      if (!name.empty() && column.EqualsNoCase(CBstr(name))) return &row;
    }
  }
  return nullptr;
}

}  // namespace

HRESULT CheckName(const CBstr& column, const CBstr& value) {
  if (column.EqualsNoCase(CBstr(u"TP_NAME"))) {
    // Content is tested before length, so a name of 300 characters that holds "<" gets the message
    // about characters.
    if (IsParameterNameBad(value.View())) {
      return Global::MakeQvError(kBadNameCode, kParameterNameMessage, GUID_NULL, GUID_NULL);
    }
    if (value.GetLength() > kParameterNameLimit) {
      return Global::MakeQvError(kBadNameCode, kParameterTooLongMessage, GUID_NULL, GUID_NULL);
    }
  }
  const ForbiddenRow* row = RowOf(column);
  if (!row) return S_OK;
  if (value.View().find_first_of(row->characters) == std::u16string_view::npos) return S_OK;
  const CBstr listed(row->characters);
  return Global::MakeFormatQvError(kBadNameCode, kCharactersMessage, listed.c_str(), nullptr);
}
