// The profile calls, written once over the character type: the W forms
// convert to and from UTF-8 at the edges, the A forms pass UTF-8 through.
#include "platform/ini/profile.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/ini/ini_document.h"
#include "platform/ini/ini_file.h"
#include "platform/ini/profile_buffers.h"
#include "platform/ini/profile_path.h"
#include "platform/text/utf.h"

namespace qv::ini {
namespace {

// Converts between the caller's characters and the UTF-8 used inside. In keeps null apart from an
// empty string, because a null section, key or value selects a different operation in the calls
// below.
template <class Ch>
struct Text;

template <>
struct Text<char> {
  static std::optional<std::string> In(const char* s) {
    return s ? std::optional<std::string>(s) : std::nullopt;
  }
  static std::string Out(std::string s) { return s; }
};

template <>
struct Text<char16_t> {
  static std::optional<std::string> In(const char16_t* s) {
    return s ? std::optional<std::string>(text::Utf16ToUtf8(s)) : std::nullopt;
  }
  static std::u16string Out(const std::string& s) { return text::Utf8ToUtf16(s); }
};

template <class Ch>
std::vector<std::basic_string<Ch>> OutList(const std::vector<std::string>& items) {
  std::vector<std::basic_string<Ch>> out;
  for (const auto& s : items) out.push_back(Text<Ch>::Out(s));
  return out;
}

// A null or empty file name and an unreadable file all give nullopt, which the readers below treat
// like a file without sections.
std::optional<IniDocument> Load(const std::optional<std::string>& fileName) {
  if (!fileName) return std::nullopt;
  std::string path = ProfileFilePath(*fileName);
  if (path.empty()) return std::nullopt;
  auto bytes = ReadIniBytes(path);
  if (!bytes) return std::nullopt;
  return IniDocument::Parse(*bytes);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// What a later read would not give back as the same section, key or value
// (or would read as extra lines) is refused: outside text must not be able
// to add settings of its own.
bool ValidSection(std::string_view s) { return !HasLineBreak(s) && s.find(']') == std::string_view::npos; }
bool ValidKey(std::string_view k) {
  return !HasLineBreak(k) && k.find('=') == std::string_view::npos &&
         (k.empty() || (k.front() != '[' && k.front() != ';'));
}
bool ValidValue(std::string_view v) { return !HasLineBreak(v); }
// The bracket is looked for after trimming, so "  [x]" is refused as well as "[x]". Comment lines
// and empty text pass.
bool ValidLine(std::string_view line) {
  std::string_view t = TrimBlanks(line);
  return !HasLineBreak(line) && (t.empty() || t.front() != '[');
}

// Null arguments choose the mode in order: a null section lists the sections whatever the key is,
// then a null key lists the keys, and only then is a value looked up.
template <class Ch>
DWORD GetString(const Ch* app, const Ch* key, const Ch* def, Ch* out, DWORD size, const Ch* file) {
  auto section = Text<Ch>::In(app);
  auto name = Text<Ch>::In(key);
  auto doc = Load(Text<Ch>::In(file));
  // Without a document the empty list still goes through CopyList, so that the caller's buffer is
  // terminated.
  if (!section) return CopyList(OutList<Ch>(doc ? doc->SectionNames() : std::vector<std::string>()), out, size);
  std::string sec(TrimBlanks(*section));
  if (!name) return CopyList(OutList<Ch>(doc ? doc->KeyNames(sec) : std::vector<std::string>()), out, size);
  std::optional<std::string> value;
  if (doc) value = doc->Value(sec, TrimBlanks(*name));
  // The default stands in only for a missing value: a key that is present but empty gives "". The
  // default is not trimmed or unquoted as a value from the file is.
  if (!value) value = Text<Ch>::In(def).value_or(std::string());
  // Converted before copying, because size and result count the caller's units: "é" takes one in
  // the W form and two in the A form.
  auto text = Text<Ch>::Out(*value);
  return CopyString(std::basic_string_view<Ch>(text), out, size);
}

// Reads "12ab" as 12, "-5" as 0 and "0x1F" as 0, since parsing stops at the first character that
// is not a digit.
template <class Ch>
UINT GetInt(const Ch* app, const Ch* key, INT def, const Ch* file) {
  auto section = Text<Ch>::In(app);
  auto name = Text<Ch>::In(key);
  auto doc = Load(Text<Ch>::In(file));
  std::optional<std::string> value;
  if (doc && section && name) value = doc->Value(TrimBlanks(*section), TrimBlanks(*name));
  // A negative default comes back wrapped: -1 gives 4294967295.
  if (!value || value->empty()) return static_cast<UINT>(def);
  std::string_view v = *value;
  bool negative = false;
  if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  unsigned long long n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') break;
    // Limiting n at every digit keeps the product far inside 64 bits, at most 42949672959, however
    // long the number is. Once at the limit, n stays there.
    n = std::min<unsigned long long>(n * 10 + static_cast<unsigned>(c - '0'), 0xFFFFFFFFull);
  }
  return negative ? 0 : static_cast<UINT>(n);
}

template <class Ch>
BOOL WriteString(const Ch* app, const Ch* key, const Ch* value, const Ch* file) {
  auto section = Text<Ch>::In(app);
  auto name = Text<Ch>::In(key);
  auto val = Text<Ch>::In(value);
  auto fileName = Text<Ch>::In(file);
  // Tested before the file name, so a flush succeeds with a null file too.
  if (!section) return !name && !val ? TRUE : FALSE;  // nothing is cached, so a flush has nothing to do
  if (!fileName) return FALSE;
  std::string path = ProfileFilePath(*fileName);
  std::string sec(TrimBlanks(*section));
  if (path.empty() || !ValidSection(sec)) return FALSE;
  // A null key deletes the section even when a value is given. UpdateIniFile succeeds when the
  // edit changes nothing, so deleting a missing section or key also gives TRUE.
  if (!name) return UpdateIniFile(path, [&](IniDocument& doc) { return doc.DeleteSection(sec); }) ? TRUE : FALSE;
  std::string k(TrimBlanks(*name));
  if (!ValidKey(k)) return FALSE;
  if (!val) return UpdateIniFile(path, [&](IniDocument& doc) { return doc.DeleteKey(sec, k); }) ? TRUE : FALSE;
  // The value is handed on untrimmed, unlike section and key, which are trimmed here just as the
  // readers trim them, so both sides look up the same names.
  if (!ValidValue(*val)) return FALSE;
  return UpdateIniFile(path, [&](IniDocument& doc) { return doc.Set(sec, k, *val); }) ? TRUE : FALSE;
}

// A null or missing section and an unreadable file all end as an empty list, so the result alone
// does not tell them apart.
template <class Ch>
DWORD GetSection(const Ch* app, Ch* out, DWORD size, const Ch* file) {
  auto section = Text<Ch>::In(app);
  auto doc = Load(Text<Ch>::In(file));
  std::vector<std::string> lines;
  if (doc && section)
    if (auto found = doc->SectionLines(TrimBlanks(*section))) lines = std::move(*found);
  return CopyList(OutList<Ch>(lines), out, size);
}

template <class Ch>
BOOL WriteSection(const Ch* app, const Ch* list, const Ch* file) {
  auto section = Text<Ch>::In(app);
  auto fileName = Text<Ch>::In(file);
  if (!section || !list || !fileName) return FALSE;
  std::string sec(TrimBlanks(*section));
  std::string path = ProfileFilePath(*fileName);
  if (path.empty() || !ValidSection(sec)) return FALSE;
  std::vector<std::string> lines;
  // An empty item ends the list: for "a=1\0b=2\0\0" p stands at 0, 4 and 8, where it stops with
  // two lines. A list that starts with NUL gives no lines.
  for (const Ch* p = list; *p; p += std::char_traits<Ch>::length(p) + 1) {
    lines.push_back(*Text<Ch>::In(p));
    // One refused line fails the call before the file is touched, so no part of the list is
    // written.
    if (!ValidLine(lines.back())) return FALSE;
  }
  return UpdateIniFile(path, [&](IniDocument& doc) { return doc.ReplaceSection(sec, lines); }) ? TRUE : FALSE;
}

template <class Ch>
UINT GetWindowsDir(Ch* out, UINT size) {
  auto folder = Text<Ch>::Out(WindowsFolder());
  // For a folder of 10 units, size 10 returns 11 and leaves the buffer alone, while size 11 copies
  // and returns 10. A null buffer also asks for the size, and CopyString never has to cut.
  if (!out || folder.size() + 1 > size) return static_cast<UINT>(folder.size() + 1);
  return CopyString(std::basic_string_view<Ch>(folder), out, size);
}

}  // namespace
}  // namespace qv::ini

using namespace qv::ini;

DWORD GetPrivateProfileStringW(LPCWSTR app, LPCWSTR key, LPCWSTR def, LPWSTR out, DWORD size, LPCWSTR file) {
  return GetString(app, key, def, out, size, file);
}
DWORD GetPrivateProfileStringA(const char* app, const char* key, const char* def, char* out, DWORD size,
                               const char* file) {
  return GetString(app, key, def, out, size, file);
}
UINT GetPrivateProfileIntW(LPCWSTR app, LPCWSTR key, INT def, LPCWSTR file) { return GetInt(app, key, def, file); }
UINT GetPrivateProfileIntA(const char* app, const char* key, INT def, const char* file) {
  return GetInt(app, key, def, file);
}
BOOL WritePrivateProfileStringW(LPCWSTR app, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  return WriteString(app, key, value, file);
}
BOOL WritePrivateProfileStringA(const char* app, const char* key, const char* value, const char* file) {
  return WriteString(app, key, value, file);
}
DWORD GetPrivateProfileSectionW(LPCWSTR app, LPWSTR out, DWORD size, LPCWSTR file) {
  return GetSection(app, out, size, file);
}
DWORD GetPrivateProfileSectionA(const char* app, char* out, DWORD size, const char* file) {
  return GetSection(app, out, size, file);
}
BOOL WritePrivateProfileSectionW(LPCWSTR app, LPCWSTR lines, LPCWSTR file) { return WriteSection(app, lines, file); }
BOOL WritePrivateProfileSectionA(const char* app, const char* lines, const char* file) {
  return WriteSection(app, lines, file);
}
DWORD GetPrivateProfileSectionNamesW(LPWSTR out, DWORD size, LPCWSTR file) {
  // The character type is spelled out because it cannot be deduced from nullptr. The null section
  // leads GetString to its list of sections, where key and default go unused.
  return GetString<char16_t>(nullptr, nullptr, nullptr, out, size, file);
}
DWORD GetPrivateProfileSectionNamesA(char* out, DWORD size, const char* file) {
  return GetString<char>(nullptr, nullptr, nullptr, out, size, file);
}
UINT GetWindowsDirectoryW(LPWSTR out, UINT size) { return GetWindowsDir(out, size); }
UINT GetWindowsDirectoryA(char* out, UINT size) { return GetWindowsDir(out, size); }
