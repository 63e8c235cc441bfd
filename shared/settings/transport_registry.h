#pragma once
// Registry routines that only the transport's build has: writing a setting
// back under the user's hive and reading raw, binary and integer values.
// Sections are sub-keys of the product root (product_settings.h); the
// user's hive is read before the machine's.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace qv::shared {

// Writes name = value (a text) into the section under HKEY_CURRENT_USER,
// creating the keys; false on any failure.
bool WriteProductRegValue(std::u16string_view section, std::u16string_view name, std::u16string_view value);

// The value's raw data and type; false with type -1 and no data when the
// key does not open for querying or the value is missing (a value of size
// 0 gives true and no data).
bool ReadRegValueRaw(HKEY root, std::u16string_view key_path, std::u16string_view name, std::vector<std::uint8_t>& data,
                     long& type);

// The raw value from HKEY_CURRENT_USER, else from HKEY_LOCAL_MACHINE; a
// failure is written to the transport's log.
bool TryReadDataFromPellanorReg(std::u16string_view section, std::u16string_view name, long& type,
                                std::vector<std::uint8_t>& data);

// A binary value gives its bytes; a text value the bytes of its text
// without the terminating 0; any other type, or a missing value, false.
bool ReadProductRegBinary(std::u16string_view section, std::u16string_view name, std::vector<std::uint8_t>& data);

// Only a DWORD value of exactly 4 bytes.
bool ReadProductRegInteger(std::u16string_view section, std::u16string_view name, std::int32_t& value);

}  // namespace qv::shared
