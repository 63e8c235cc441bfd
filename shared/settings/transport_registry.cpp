/*
 * Writes text settings to the user's hive and reads values back as raw bytes with their type.
 * ReadRegValueRaw reads one key, TryReadDataFromPellanorReg applies it to the user's hive and then
 * the machine's, and the typed readers check what came back. The type is looked at only after a
 * hive has answered, so a user's value of the wrong type still hides the machine's value.
 */
#include "shared/settings/transport_registry.h"

#include <cstring>

#include "platform/text/utf.h"
#include "shared/log/transport_log.h"
#include "shared/settings/product_settings.h"
#include "shared/text/format.h"

namespace qv::shared {
namespace {

// The root already ends with a backslash, so a section is given without a leading one.
std::u16string SectionPath(std::u16string_view section) {
  return qv::text::Utf8ToUtf16(kProductRegistryRoot) + std::u16string(section);
}

}  // namespace

bool WriteProductRegValue(std::u16string_view section, std::u16string_view name, std::u16string_view value) {
  HKEY key = nullptr;
  // Opens the key if it exists and otherwise creates it together with its missing parents.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const std::u16string text(value);
  const std::u16string value_name(name);
  // The size is in bytes and includes the terminating 0: "on" takes (2 + 1) * 2 = 6.
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
  const bool ok = RegSetValueExW(key, value_name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 bytes) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

bool ReadRegValueRaw(HKEY root, std::u16string_view key_path, std::u16string_view name, std::vector<std::uint8_t>& data,
                     long& type) {
  data.clear();
  // Set before the first exit and replaced only after a successful read, so a caller never sees
  // the type of a value that could not be read.
  type = -1;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, std::u16string(key_path).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  const std::u16string value_name(name);
  bool ok = false;
  DWORD value_type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, value_name.c_str(), nullptr, &value_type, nullptr, &size) == ERROR_SUCCESS) {
    if (size == 0) {
      ok = true;
    } else {
      data.resize(size);
      ok = RegQueryValueExW(key, value_name.c_str(), nullptr, &value_type, data.data(), &size) == ERROR_SUCCESS;
      // The second query reports how much it really wrote; the buffer is cut to that, or emptied
      // on failure.
      data.resize(ok ? size : 0);
    }
  }
  RegCloseKey(key);
  if (ok) type = static_cast<long>(value_type);
  return ok;
}

bool TryReadDataFromPellanorReg(std::u16string_view section, std::u16string_view name, long& type,
                                std::vector<std::uint8_t>& data) {
  const std::u16string path = SectionPath(section);
  // An empty value counts as found here, unlike in ReadProductRegValue, so it stops the search at
  // the user's hive.
  if (ReadRegValueRaw(HKEY_CURRENT_USER, path, name, data, type)) return true;
  if (ReadRegValueRaw(HKEY_LOCAL_MACHINE, path, name, data, type)) return true;
  TransportLog().Log(FormatText(u"[TryReadDataFromPellanorReg](section = %s, ident = %s) failed.", {section, name}));
  return false;
}

bool ReadProductRegBinary(std::u16string_view section, std::u16string_view name, std::vector<std::uint8_t>& data) {
  long type = -1;
  std::vector<std::uint8_t> raw;
  data.clear();
  if (!TryReadDataFromPellanorReg(section, name, type, raw)) return false;
  if (type == static_cast<long>(REG_BINARY)) {
    data = std::move(raw);
    return true;
  }
  if (type == static_cast<long>(REG_SZ)) {
    // The bytes of the text as the transport stores it (UTF-16), up to its
    // terminating 0.
    std::size_t units = raw.size() / 2;
    // Looks for a 0 unit at even offsets only. "AB" stored as 41 00 42 00 00 00 has 3 units, stops
    // at the third and gives 4 bytes. Without a terminator all whole units are taken, and an odd
    // last byte is dropped.
    for (std::size_t i = 0; i < units; ++i) {
      if (raw[2 * i] == 0 && raw[2 * i + 1] == 0) {
        units = i;
        break;
      }
    }
    data.assign(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(units * 2));
    return true;
  }
  return false;
}

bool ReadProductRegInteger(std::u16string_view section, std::u16string_view name, std::int32_t& value) {
  long type = -1;
  std::vector<std::uint8_t> raw;
  if (!TryReadDataFromPellanorReg(section, name, type, raw)) return false;
  // On failure the caller's value is left untouched, so it can hold a default beforehand.
  if (type != static_cast<long>(REG_DWORD) || raw.size() != 4) return false;
  std::memcpy(&value, raw.data(), 4);
  return true;
}

}  // namespace qv::shared
