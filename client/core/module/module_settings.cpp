/*
 * Fills the module's settings from two sources: the configuration section of an ini object, and
 * two DWORD values in the machine registry hive. One table drives the integer keys, so reading a
 * value, falling back to its default and storing that default are a single loop; the texts and the
 * scrambler parameters follow one by one. Settings() hands out one shared object without a lock,
 * so it has to be filled before other threads read it.
 */
#include "client/core/module/module_settings.h"

#include <string>

#include "client/core/text/cbstr.h"
#include "client/core/module/ini_file.h"
#include "client/core/text/value_text.h"
#include "platform/registry/registry.h"

namespace qv::core {
namespace {

// One row per integer key. The member pointer lets the loop in ApplyIniSettings write to whichever
// field the row names; a row without one, such as AutoLock, still gets its default 1 stored in the
// ini object.
struct IntegerKey {
  const char16_t* name;
  LONG ModuleSettings::*member;  // null: only filled in
  LONG defaultValue;
};

// In the order start-up reads them.
constexpr IntegerKey kIntegerKeys[] = {
    {u"FileCache", &ModuleSettings::fileCache, 1},
    {u"RefreshRate", &ModuleSettings::refreshRate, 3},
    {u"ObjectCacheRate", &ModuleSettings::objectCacheRate, 1200},
    {u"ObjectCacheClean", &ModuleSettings::objectCacheClean, 1200},
    {u"DataCacheRate", &ModuleSettings::dataCacheRate, 1200},
    {u"DataCacheClean", &ModuleSettings::dataCacheClean, 1200},
    {u"ListCacheRate", &ModuleSettings::listCacheRate, 10},
    {u"ListCacheClean", &ModuleSettings::listCacheClean, 10},
    {u"AutoLock", nullptr, 1},
    {u"OutProcVuvAzad", &ModuleSettings::outProcVuvAzad, 0},
    {u"FetchRange", &ModuleSettings::fetchRange, 30},
    {u"FetchAllRange", &ModuleSettings::fetchAllRange, 1000},
    {u"ShowProgress", &ModuleSettings::showProgress, 1},
    {u"EnableObjectCache", &ModuleSettings::enableObjectCache, 1},
};

// Accepts a replacement key only at the default's length and with characters from 0x21 to 0x7E.
// That leaves out the space and control characters, and lets ApplyIniSettings narrow each
// character to a char without loss.
bool IsObfuscationKey(std::u16string_view key) {
  if (key.size() != ModuleSettings::kDefaultObfuscationKey.size()) return false;
  for (char16_t c : key) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

// A decimal number or one written 0x...; nothing when the text is no such
// number or is 0 (a scrambler that never flips a bit).
bool ParseFeedback(std::u16string_view text, DWORD* value) {
  int base = 10;
  // The prefix needs a digit after it: a bare "0x" stays decimal and is refused at the x.
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Ten digits are enough for the largest DWORD, 4294967295. Ten hexadecimal digits still stay
  // below 2^40, so result cannot overflow before the range check after the loop.
  if (text.empty() || text.size() > 10) return false;
  unsigned long long result = 0;
  for (char16_t c : text) {
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    if (digit < 0) return false;
    result = result * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
  }
  if (result == 0 || result > 0xFFFFFFFFull) return false;
  *value = static_cast<DWORD>(result);
  return true;
}

// Writes to value only on success, so a caller can put the default there first. A registry value
// of another type counts as missing.
bool QueryDword(HKEY key, const char16_t* name, DWORD* value) {
  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof data;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof data) {
    return false;
  }
  *value = data;
  return true;
}

}  // namespace

// Created on first use and never deleted, so code that runs during static destruction can still
// read it.
ModuleSettings& Settings() {
  static ModuleSettings* settings = new ModuleSettings();
  return *settings;
}

void ApplyIniSettings(CIniFile& ini, ModuleSettings& settings) {
  const std::u16string_view section = kConfigurationSection;
  for (const IntegerKey& key : kIntegerKeys) {
    const CBstr value = ini.GetValue(section, key.name);
    // "FetchRange=" and no such line both give an empty text here, so either way fetchRange
    // becomes 30 and later readers of the ini object find "30".
    if (value.IsEmpty()) {
      if (key.member) settings.*key.member = key.defaultValue;
      ini.SetValue(section, key.name, CBstr(key.defaultValue));
    } else if (key.member) {
      // A text that is present wins over the default even when it is zero: FileCache=0 gives 0,
      // not 1.
      settings.*key.member = StrToLong(value.View());
    }
  }
  if (ini.GetValue(section, u"ESChunkSize").IsEmpty()) ini.SetValue(section, u"ESChunkSize", u"131072");

  settings.serverUrl = ini.GetValue(section, u"QvServerURL").Str();
  // Makes the key exist in the ini object even when the file lacks it.
  if (settings.serverUrl.empty()) ini.SetValue(section, u"QvServerURL", u"");

  settings.cookieLoginUser = ini.GetValue(section, u"CookieLoginUserName").Str();
  if (settings.cookieLoginUser.empty()) settings.cookieLoginUser = ModuleSettings::kDefaultCookieLoginUser;

  // Secrets shared with the server are not written into the ini object, so
  // that nothing that lists its values shows them.
  const CBstr key = ini.GetValue(section, u"PasswordObfuscationKey");
  // The default goes in first and is replaced only by a key that passes the check, so a malformed
  // key has the same effect as none.
  settings.obfuscationKey = std::string(ModuleSettings::kDefaultObfuscationKey);
  if (IsObfuscationKey(key.View())) settings.obfuscationKey.assign(key.View().begin(), key.View().end());
  settings.scrambleFeedback = ModuleSettings::kDefaultScrambleFeedback;
  // The result can be ignored: an empty, malformed or zero text leaves the default set just above.
  ParseFeedback(ini.GetValue(section, u"PasswordScrambleFeedback").View(), &settings.scrambleFeedback);
}

// Sets the defaults before opening the key, so that each early end, and each value that cannot be
// read, leaves them standing.
void ReadTraceSwitches(ModuleSettings& settings) {
  settings.traceLog = 0;
  settings.logOutput = 1;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, std::u16string(kTraceRegistryKey).c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  QueryDword(key, u"TraceLog", &settings.traceLog);
  QueryDword(key, u"LogOutput", &settings.logOutput);
  RegCloseKey(key);
}

// Either kind of separator counts, whichever comes last: "C:\qv\mod.dll" gives "C:\qv", while
// "/mod.dll" and "mod.dll" come back whole.
std::u16string ModuleFolderOf(std::u16string_view modulePath) {
  const std::size_t last = modulePath.find_last_of(u"/\\");
  if (last == std::u16string_view::npos || last == 0) return std::u16string(modulePath);
  return std::u16string(modulePath.substr(0, last));
}

}  // namespace qv::core
