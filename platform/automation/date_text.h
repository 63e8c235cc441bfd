#pragma once
// Dates as locale text, for the conversion routines of this folder.
#include <string>
#include <string_view>

#include "platform/automation/hresult.h"
#include "platform/automation/locale.h"
#include "platform/automation/types.h"

namespace qv::automation_detail {

// dateFlags: VAR_DATEVALUEONLY / VAR_TIMEVALUEONLY. DISP_E_OVERFLOW for a
// DATE outside the calendar range.
HRESULT FormatDateText(DATE date, ULONG dateFlags, const TextLocale& locale, std::u16string* out);
// DISP_E_TYPEMISMATCH for text that is not a date or time.
HRESULT ParseDateText(std::u16string_view text, ULONG dateFlags, const TextLocale& locale, DATE* out);

}  // namespace qv::automation_detail
