/*
 * Turns a class's registration into the argument list that starts its server. FindServerCommand
 * prefers the class's LocalServer32 text, cut up by SplitCommandLine, and otherwise follows the
 * class's AppID to a DllSurrogate value. Both paths read through ReadText, where a missing value
 * and an empty one differ: an empty DllSurrogate still asks for a surrogate. Nothing is cached, so
 * a call sees the registry as it then is.
 */
#include "platform/local_server/server_command.h"

#include <optional>

#include "platform/automation/hresult.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"

namespace qv::local_server {
std::optional<std::u16string> ReadText(const std::u16string& key, const char16_t* name) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  std::optional<std::u16string> result;
  if (RegQueryValueExW(h, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::u16string value(size / sizeof(char16_t), u'\0');
    if (RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) == ERROR_SUCCESS) {
      // The size counts bytes and may include terminators: "ab" stored with one gives 6 bytes, so
      // three units, of which the loop below keeps two.
      value.resize(size / sizeof(char16_t));
      while (!value.empty() && value.back() == u'\0') value.pop_back();
      result = std::move(value);
    }
  }
  RegCloseKey(h);
  return result;
}

namespace {

std::u16string ClassKey(REFCLSID clsid) { return u"CLSID\\" + qv::GuidToU16String(clsid); }

// The surrogate named by the class's AppID: empty text for the default
// one, nothing when the class asks for none.
std::optional<std::u16string> SurrogateOf(REFCLSID clsid) {
  const auto appid = ReadText(ClassKey(clsid), u"AppID");
  if (!appid || appid->empty()) return std::nullopt;
  return ReadText(u"AppID\\" + *appid, u"DllSurrogate");
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false;
  bool quoted = false;
  for (size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (in_argument) arguments.push_back(std::move(current));
      current.clear();
      in_argument = false;
      ++i;
      continue;
    }
    // Set before the character is looked at, so that a bare "" still yields an empty argument.
    in_argument = true;
    if (c == '\\') {
      size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') ++slashes, ++i;
      // Backslashes are special only before a quote: three and a quote give one backslash and a
      // literal quote, while two give one backslash and leave the quote for the next pass to
      // toggle quoting.
      if (i < line.size() && line[i] == '"') {
        current.append(slashes / 2, '\\');
        if (slashes % 2) {
          current += '"';
          ++i;
        }
      } else {
        current.append(slashes, '\\');
      }
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    current += c;
    ++i;
  }
  if (in_argument) arguments.push_back(std::move(current));
  return arguments;
}

bool WantsSurrogate(REFCLSID clsid) { return SurrogateOf(clsid).has_value(); }

HRESULT FindServerCommand(REFCLSID clsid, const std::string& default_surrogate, ServerCommand* command) {
  command->arguments.clear();
  if (const auto local = ReadText(ClassKey(clsid) + u"\\LocalServer32", u""); local && !local->empty()) {
    command->arguments = SplitCommandLine(text::Utf16ToUtf8(*local));
  } else if (const auto surrogate = SurrogateOf(clsid)) {
    command->arguments.push_back(surrogate->empty() ? default_surrogate : text::Utf16ToUtf8(*surrogate));
    command->arguments.push_back(text::Utf16ToUtf8(qv::GuidToU16String(clsid)));
  }
  // A LocalServer32 text of blanks, or one whose program is "", ends here without falling back to
  // the surrogate.
  if (command->arguments.empty() || command->arguments.front().empty()) return REGDB_E_CLASSNOTREG;
  command->arguments.push_back("-Embedding");
  return S_OK;
}

}  // namespace qv::local_server
