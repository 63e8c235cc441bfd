/*
 * Reads a version text from the registry, parses the digits before its first dot and keeps the
 * number in one mutex-guarded static. The lock is held across the registry read, so threads that
 * ask at the same time wait for one result.
 */
#include "shared/ui/probes/browser_version.h"

#include <mutex>
#include <stdexcept>
#include <string>

#include "shared/settings/qv_registry.h"
#include "platform/locks/ranked.h"

namespace qv::ui {
namespace {

struct KeptVersion {
  qv::locks::Mutex lock{qv::locks::Rank::kLeafOuter, "browser version"};
  bool read = false;
  int version = -1;
};

KeptVersion& Kept() {
  static KeptVersion kept;
  return kept;
}

// "11.0" gives 11, while "11" and ".5" throw. The limit of nine digits keeps std::stoi in range,
// as 999999999 fits a 32-bit int.
int ParseMajor(const std::string& text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos) throw std::invalid_argument("'" + text + "' is not a valid version");
  const std::string major = text.substr(0, dot);
  if (major.empty() || major.size() > 9 || major.find_first_not_of("0123456789") != std::string::npos)
    throw std::invalid_argument("'" + major + "' is not a valid integer value");
  return std::stoi(major);
}

}  // namespace

int BrowserMajorVersion() {
  KeptVersion& kept = Kept();
  std::lock_guard guard(kept.lock);
  if (kept.read) return kept.version;
  shared::TQvRegistry registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!registry.OpenKey("Software\\Microsoft\\Internet Explorer") || !registry.ValueExists("Version")) return -1;
  const int version = ParseMajor(registry.ReadString("Version"));
  // Set only after ParseMajor has returned, so a value that throws leaves nothing marked as read.
  kept.read = true;
  kept.version = version;
  return version;
}

int BrowserMajorVersionOrNone() {
  try {
    return BrowserMajorVersion();
  } catch (const std::invalid_argument&) {
    return -1;
  }
}

void ResetBrowserMajorVersionForTesting() {
  std::lock_guard guard(Kept().lock);
  Kept().read = false;
  Kept().version = -1;
}

}  // namespace qv::ui
