/*
 * Turns settings text into the load's wait limit and its choice of background loading, where a
 * missing or unreadable limit falls back to the minimum wait.
 */
#include "client/entities/customization/load_settings.h"

#include <algorithm>

#include "client/core/module/ini_file.h"
#include "client/core/module/module_settings.h"
#include "platform/text/case.h"

namespace qv::customization {
namespace {

bool IsYes(std::u16string_view text) { return qv::text::CompareNoCase(text, u"Y") == 0; }

}  // namespace

DWORD WaitLimitOf(std::u16string_view text) {
  if (text.empty()) return kMinimumWaitLimit;
  unsigned long long value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') {
      value = 0;
      break;
    }
    // Capping at each digit keeps the next multiplication far from overflow and the cast lossless:
    // "99999999999" ends as 4294967294, while "90000" stays 90000.
    value = std::min<unsigned long long>(value * 10 + (c - u'0'), 0xFFFFFFFEull);
  }
  return std::max<DWORD>(static_cast<DWORD>(value), kMinimumWaitLimit);
}

DWORD WaitLimit() {
  static const DWORD limit = [] {
    CIniFile ini;
    const std::u16string& path = qv::core::Settings().iniPath;
    if (path.empty() || !ini.ReadIniFile(path)) return kMinimumWaitLimit;
    return WaitLimitOf(ini.GetValue(qv::core::kConfigurationSection, u"SemaphoreTimeout").View());
  }();
  return limit;
}

bool BackgroundLoadOn(std::u16string_view clientType, std::u16string_view siteParam,
                      std::u16string_view projectParam) {
  if (qv::text::CompareNoCase(clientType, u"ZephClient") == 0) return false;
  // The project's parameter counts only once the site's is "Y": site "N" with project "Y" still
  // loads in the background.
  if (!IsYes(siteParam)) return true;
  if (!projectParam.empty()) return !IsYes(projectParam);
  return false;
}

}  // namespace qv::customization
