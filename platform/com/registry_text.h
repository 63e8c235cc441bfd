#pragma once
// Small readers of the registry for the runtime's lookups.
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace qv::com::detail {

bool KeyExists(HKEY root, std::u16string_view subkey);
// A string value (REG_SZ or REG_EXPAND_SZ, without its terminating NUL);
// nullopt when the key or value is missing or is not text. The empty name
// is the key's default value.
std::optional<std::u16string> ReadString(HKEY root, std::u16string_view subkey, std::u16string_view name = u"");

}  // namespace qv::com::detail
