#pragma once
// The module's settings: read once when the module loads, from the client
// ini file beside the module and from the maker's registry key, and read
// by the caches, the connection and the factories afterwards. The values
// do not change while the module is loaded.
#include <string>
#include <string_view>

#include "platform/automation/types.h"

class CIniFile;

namespace qv::core {

inline constexpr std::u16string_view kClientIniName = u"Orvalis-Platform-Client.ini";
inline constexpr std::u16string_view kConfigurationSection = u"Orvalis-Platform-Configuration";
// Machine hive, read only.
inline constexpr std::u16string_view kTraceRegistryKey = u"Software\\Pellanor Interactive\\Zeph";

struct ModuleSettings {
  LONG fileCache = 1;           // keep the customization in a local cache file
  LONG refreshRate = 3;         // seconds before an entity's data is fetched again
  LONG objectCacheRate = 1200;  // age (s) after which unused cached objects go
  LONG objectCacheClean = 1200; // pause (s) between object cache passes
  LONG dataCacheRate = 1200;
  LONG dataCacheClean = 1200;
  LONG listCacheRate = 10;
  LONG listCacheClean = 10;
  LONG outProcVuvAzad = 0;      // the transport runs in a process of its own
  LONG fetchRange = 30;         // LIMIT of partial list fetches
  LONG fetchAllRange = 1000;    // fetch size of complete lists
  LONG showProgress = 1;
  LONG enableObjectCache = 1;   // object and list caches on
  DWORD traceLog = 0;           // 0 off, 1 errors, else everything
  DWORD logOutput = 1;          // 1 debugger output, else the trace file
  std::u16string serverUrl;     // used when a caller gives no server URL
  // The user name a single-sign-on cookie login sends; the server takes
  // the user from the cookie. Ini key CookieLoginUserName.
  std::u16string cookieLoginUser = std::u16string(kDefaultCookieLoginUser);

  // Where the module lies (native paths).
  std::u16string moduleFolder;
  std::u16string iniPath;

  // The login password scrambler's key (20 printable ASCII characters) and
  // the feedback constant of the time-seeded scrambler. Both must equal the
  // server's; ini keys PasswordObfuscationKey and PasswordScrambleFeedback
  // replace them for servers configured with other values.
  std::string obfuscationKey = std::string(kDefaultObfuscationKey);
  DWORD scrambleFeedback = kDefaultScrambleFeedback;

  static constexpr std::string_view kDefaultObfuscationKey = "Q7v#mR2!pL9@xW4$zK8&";
  static constexpr DWORD kDefaultScrambleFeedback = 0x80200003u;
  static constexpr std::u16string_view kDefaultCookieLoginUser = u"PVO DBR Nxisg";
};

// The module-wide settings.
ModuleSettings& Settings();

// Takes the settings of the configuration section of the ini object. A
// missing or empty key takes its default, whose decimal text is stored in
// the ini object (in memory); a value that is not a number gives 0. Also
// fills in the keys that are only written (AutoLock, ESChunkSize) and the
// server URL.
void ApplyIniSettings(CIniFile& ini, ModuleSettings& settings);

// TraceLog and LogOutput of the maker's key in the machine hive; the
// defaults hold when the key or a value cannot be read.
void ReadTraceSwitches(ModuleSettings& settings);

// The module's folder as start-up derives it from the module's path: up to,
// not including, the last separator; the whole path when there is none or
// the only one is the first character.
std::u16string ModuleFolderOf(std::u16string_view modulePath);

}  // namespace qv::core
