#pragma once
// Where the second code base reads its settings: the product's registry
// root (the user's hive first, then the machine's), the maker's shared ini
// file in the Windows folder, and folders derived from the system. Nothing
// here raises: a missing key, value, file or folder gives false, an empty
// text or the default.
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace qv::shared {

// The product root under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE; callers
// name a sub-key of it ("General", "WIRE_SPN_DEBUG", ...).
inline constexpr char kProductRegistryRoot[] = "Software\\Pellanor Interactive\\Quorvane\\";
// The maker's shared ini file, in the Windows folder.
inline constexpr char kSharedIniFileName[] = "pellanor.ini";

// True when the key opens for querying and the value exists; the text is
// the value's data up to its first 0 character, whatever the value's type
// (an existing value of size 0 gives true and an empty text).
bool RegReadString(HKEY root, std::string_view key_path, std::string_view value_name, std::string& text);
bool RegReadString(HKEY root, std::u16string_view key_path, std::u16string_view value_name, std::u16string& text);

// The value from HKEY_CURRENT_USER, else from HKEY_LOCAL_MACHINE, else the
// default; an empty stored value counts as missing at both levels.
std::string ReadProductRegValue(std::string_view sub_key, std::string_view name, std::string_view default_value);
std::u16string ReadProductRegValue(std::u16string_view sub_key, std::u16string_view name,
                                   std::u16string_view default_value);

// True when the shared ini file exists and holds a non-empty value; never
// creates the file.
bool ReadWindowsIniValue(std::string_view section, std::string_view name, std::string& text);
bool ReadWindowsIniValue(std::u16string_view section, std::u16string_view name, std::u16string& text);
std::u16string ReadWindowsIniValueDef(std::u16string_view section, std::u16string_view name,
                                      std::u16string_view default_value);

// The machine's Common Files folder with "Pellanor Interactive\" appended;
// false (and an empty folder) when the system records none, or only blanks.
bool GetCommonFilesVendorDir(std::string& folder);

// The folder of the running module (this library, not the host program),
// with a trailing separator.
std::string GetLibraryDir();

}  // namespace qv::shared
