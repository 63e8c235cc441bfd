#pragma once
// The module's string table: message texts and labels found by number.
#include <string_view>

#include "platform/automation/types.h"

namespace qv::core {

// The text of string number `id`; empty when the table has none. The view
// stays valid for the life of the process and is NUL-terminated.
std::u16string_view LoadStringResource(UINT id);

}  // namespace qv::core
