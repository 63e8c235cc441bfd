#pragma once
// Numbers kept in the field metadata as decimal texts.
#include <optional>

#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

namespace qv::fields {

// The decimal integer a text starts with, after leading blanks; none when
// it starts with no digit. Values beyond 32 bits are clamped.
std::optional<LONG> LeadingDecimal(const CBstr& text);

// The same, 0 when the text starts with no number.
inline LONG DecimalOrZero(const CBstr& text) { return LeadingDecimal(text).value_or(0); }

}  // namespace qv::fields
