#pragma once
// The settings' switches and the log's way of writing booleans.
#include <string_view>

#include "platform/text/case.h"

namespace qv::transport {

// "Y" in either letter case.
inline bool IsYes(std::u16string_view value) { return qv::text::EqualsNoCase(value, u"Y"); }
inline std::u16string_view YesNo(bool value) { return value ? u"Y" : u"N"; }
inline std::u16string_view TrueFalse(bool value) { return value ? u"True" : u"False"; }

}  // namespace qv::transport
