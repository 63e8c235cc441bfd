#pragma once
// The numbers of risk-based testing levels and the names the record texts
// give them. Names are matched exactly, letter case included: the server
// writes them so, and a name in another case is a different name.
#include <string_view>

#include "platform/automation/types.h"

namespace qv::rbt {

// The value of a slot nobody has set yet.
inline constexpr LONG kNotSet = -666666;

// 1 full, 2 partial, 3 sanity, 4 none; empty for any other number.
std::u16string_view TestingLevelName(LONG level);
// 0 for a name that is none of the four.
LONG TestingLevelOf(std::u16string_view name);
// 1 high, 2 medium, 3 low; empty for any other number.
std::u16string_view RiskLevelName(LONG level);
// 0 for a name that is none of the three.
LONG RiskLevelOf(std::u16string_view name);

// Whether a level is one of 1..last.
constexpr bool InRange(LONG level, LONG last) { return level >= 1 && level <= last; }

}  // namespace qv::rbt
