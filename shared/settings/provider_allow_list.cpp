/*
 * Turns a text value of the machine hive into a list of class identifiers. ReadAllowedClasses
 * fetches the text and ParseAllowedProviders cuts it into pieces and converts them. A failure at
 * any step gives a shorter or an empty list, so a class is listed only when its identifier was
 * read and converted.
 */
#include "shared/settings/provider_allow_list.h"

#include <string>

#include "platform/registry/registry.h"

namespace qv::extensions {

// Keeps the order of the text and any duplicates. Two separators in a row give an empty piece,
// which the length test drops; 38 is 36 digits and hyphens plus the two braces.
std::vector<GUID> ParseAllowedProviders(std::u16string_view text) {
  std::vector<GUID> allowed;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find_first_of(u";, \t\r\n", at);
    const std::u16string piece(
        text.substr(at, end == std::u16string_view::npos ? std::u16string_view::npos : end - at));
    // Only the braced form: CLSIDFromString would also take a program id
    // elsewhere, and an empty piece reads as GUID_NULL.
    if (piece.size() == 38 && piece.front() == u'{' && piece.back() == u'}') {
      GUID clsid{};
      if (SUCCEEDED(CLSIDFromString(piece.c_str(), &clsid))) allowed.push_back(clsid);
    }
    if (end == std::u16string_view::npos) break;
    at = end + 1;
  }
  return allowed;
}

std::vector<GUID> ReadAllowedProviders() { return ReadAllowedClasses(kAllowedProvidersValue); }

std::vector<GUID> ReadAllowedClasses(std::u16string_view value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, std::u16string(kExtensionsRegistryKey).c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return {};
  }
  const std::u16string name(value);
  DWORD type = 0;
  DWORD size = 0;
  std::u16string text;
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_MULTI_SZ) && size > 0) {
    // One unit more than reported, so an odd byte count still fits: 78 bytes give 40 units. The
    // second query sets the real length.
    text.resize(size / sizeof(char16_t) + 1);
    DWORD got = static_cast<DWORD>(text.size() * sizeof(char16_t));
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got) ==
        ERROR_SUCCESS) {
      text.resize(got / sizeof(char16_t));
      // The NULs between the texts of a list separate like white space.
      for (char16_t& c : text) {
        // This also covers the terminator stored with a single text: left in place, it would make
        // the last piece 39 units long and have it refused.
        if (c == u'\0') c = u' ';
      }
    } else {
      text.clear();
    }
  }
  RegCloseKey(key);
  return ParseAllowedProviders(text);
}

}  // namespace qv::extensions
