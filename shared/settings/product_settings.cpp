/*
 * Reads text settings from the registry and from an ini file in the Windows folder, for byte and
 * UTF-16 callers. The registry readers share templates over the character type. A product read
 * builds a path below the product root, tries the user's hive, then the machine's, and ends at the
 * default. The wide ini readers convert their names to UTF-8, go through the byte reader and
 * convert the answer back. No state is kept between calls.
 */
#include "shared/settings/product_settings.h"

#include <vector>

#include "platform/ini/profile.h"
#include "platform/files/files.h"
#include "platform/text/utf.h"
#include "shared/files/file_methods.h"
#include "shared/text/string_routines.h"

namespace qv::shared {
namespace {

// The character type of the strings selects the byte or the wide registry call, so one body serves
// both public overloads.
template <typename Ch>
bool RegReadImpl(HKEY root, const std::basic_string<Ch>& key_path, const std::basic_string<Ch>& value_name,
                 std::basic_string<Ch>& text) {
  text.clear();
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, key_path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  bool ok = false;
  DWORD type = 0;
  DWORD size = 0;
  // The first query has no buffer and only asks for the size in bytes; the second fetches the
  // data. If the value grows in between, the second query fails and the result is false with an
  // empty text.
  if (RegQueryValueEx(key, value_name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    if (size == 0) {
      ok = true;
    } else {
      std::vector<BYTE> data(size);
      if (RegQueryValueEx(key, value_name.c_str(), nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
        // The size counts bytes, so a wide read halves it and drops an odd last byte: 7 bytes give
        // 3 units. The scan stops at that count because registry data need not end with a 0.
        const std::size_t units = size / sizeof(Ch);
        const Ch* chars = reinterpret_cast<const Ch*>(data.data());
        std::size_t n = 0;
        while (n < units && chars[n] != Ch(0)) ++n;
        text.assign(chars, n);
        ok = true;
      }
    }
  }
  RegCloseKey(key);
  return ok;
}

// Widens byte by byte without decoding, so it is right only for ASCII texts such as the registry
// root.
template <typename Ch>
std::basic_string<Ch> Ascii(const char* text) {
  std::basic_string<Ch> out;
  for (; *text; ++text) out.push_back(static_cast<Ch>(*text));
  return out;
}

template <typename Ch>
std::basic_string<Ch> ReadProductImpl(std::basic_string_view<Ch> sub_key, std::basic_string_view<Ch> name,
                                      std::basic_string_view<Ch> default_value) {
  const std::basic_string<Ch> path = Ascii<Ch>(kProductRegistryRoot) + std::basic_string<Ch>(sub_key);
  const std::basic_string<Ch> value_name(name);
  std::basic_string<Ch> text;
  // An empty text falls through as well, so an empty value of the user does not hide the machine's
  // value.
  if (RegReadImpl(HKEY_CURRENT_USER, path, value_name, text) && !text.empty()) return text;
  if (RegReadImpl(HKEY_LOCAL_MACHINE, path, value_name, text) && !text.empty()) return text;
  return std::basic_string<Ch>(default_value);
}

}  // namespace

bool RegReadString(HKEY root, std::string_view key_path, std::string_view value_name, std::string& text) {
  return RegReadImpl(root, std::string(key_path), std::string(value_name), text);
}

bool RegReadString(HKEY root, std::u16string_view key_path, std::u16string_view value_name, std::u16string& text) {
  return RegReadImpl(root, std::u16string(key_path), std::u16string(value_name), text);
}

std::string ReadProductRegValue(std::string_view sub_key, std::string_view name, std::string_view default_value) {
  return ReadProductImpl(sub_key, name, default_value);
}

std::u16string ReadProductRegValue(std::u16string_view sub_key, std::u16string_view name,
                                   std::u16string_view default_value) {
  return ReadProductImpl(sub_key, name, default_value);
}

bool ReadWindowsIniValue(std::string_view section, std::string_view name, std::string& text) {
  text.clear();
  const std::string windows = GetWindowsDir();
  if (windows.empty()) return false;
  // The name is appended as it is, so the folder has to arrive with its trailing separator.
  const std::string file = windows + kSharedIniFileName;
  if (!qv::sys::FileExists(file)) return false;
  const std::string section_text(section);
  const std::string name_text(name);
  std::vector<char> buffer(1024);
  // With 1024 bytes an answer of up to 1019 is taken as complete; from 1020 on it may be cut, and
  // the buffer grows to 4096, 16384 and so on. At 16777216 bytes the answer is taken whatever its
  // length, which ends the loop.
  for (;;) {
    const DWORD n = GetPrivateProfileStringA(section_text.c_str(), name_text.c_str(), "", buffer.data(),
                                             static_cast<DWORD>(buffer.size()), file.c_str());
    // A cut value comes back as size - 1 (less when a UTF-8 character did
    // not fit): read again with room to spare.
    if (n + 4 < buffer.size() || buffer.size() >= (1u << 24)) {
      text.assign(buffer.data(), n);
      break;
    }
    buffer.resize(buffer.size() * 4);
  }
  // A missing section or name yields the empty default passed above, so it cannot be told from a
  // value that is stored empty.
  return !text.empty();
}

bool ReadWindowsIniValue(std::u16string_view section, std::u16string_view name, std::u16string& text) {
  std::string bytes;
  const bool found = ReadWindowsIniValue(qv::text::Utf16ToUtf8(section), qv::text::Utf16ToUtf8(name), bytes);
  // Also runs when nothing was found; the byte reader has then left its text empty, so no old
  // content of the caller's string survives.
  text = qv::text::Utf8ToUtf16(bytes);
  return found;
}

std::u16string ReadWindowsIniValueDef(std::u16string_view section, std::u16string_view name,
                                      std::u16string_view default_value) {
  std::u16string text;
  if (ReadWindowsIniValue(section, name, text)) return text;
  return std::u16string(default_value);
}

bool GetCommonFilesVendorDir(std::string& folder) {
  folder.clear();
  std::string common;
  if (!RegReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir", common))
    return false;
  // The registry read can succeed with an empty text, and back() below needs at least one
  // character.
  if (IsBlank(common)) return false;
  // A folder stored without a trailing backslash gets one, and one that has it is not doubled. The
  // result is only composed; whether the folder exists is not checked.
  if (common.back() != '\\') common.push_back('\\');
  folder = common + "Pellanor Interactive\\";
  return true;
}

std::string GetLibraryDir() { return GetModuleDir(); }

}  // namespace qv::shared
