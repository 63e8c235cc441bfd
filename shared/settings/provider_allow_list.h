#pragma once
// Which extension data providers this workstation lets the client create.
// The connect answer names the provider classes, so the server alone would
// otherwise choose the code run in the client's process: only classes an
// administrator listed in the machine hive are created. The list is empty
// unless set, and the client ships no provider class of its own.
//
// HKLM\Software\Pellanor Interactive\Zeph\Extensions, value
// "AllowedDataProviders" (REG_SZ or REG_MULTI_SZ): class identifiers in
// braces, separated by ";", "," or white space. Read on every load, so a
// change applies from the next connect.
#include <string_view>
#include <vector>

#include "platform/automation/guid.h"

namespace qv::extensions {

inline constexpr std::u16string_view kExtensionsRegistryKey = u"Software\\Pellanor Interactive\\Zeph\\Extensions";
inline constexpr std::u16string_view kAllowedProvidersValue = u"AllowedDataProviders";
// The classes a test type's subtype may name (its "CLSID" attribute) for
// the client to create and ask for the remote agent of the type: read the
// same way, under the same key, empty unless set.
inline constexpr std::u16string_view kAllowedRemoteAgentClassesValue = u"AllowedRemoteAgentClasses";

// The class identifiers of the setting's text; pieces that are no class
// identifier are left out.
std::vector<GUID> ParseAllowedProviders(std::u16string_view text);
// The setting as it is now; empty when it is missing or unreadable.
std::vector<GUID> ReadAllowedProviders();
// Any such value of the key as it is now; empty when it is missing or
// unreadable.
std::vector<GUID> ReadAllowedClasses(std::u16string_view value);

}  // namespace qv::extensions
