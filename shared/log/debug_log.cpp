#include "shared/log/debug_log.h"

#include <charconv>

#include "platform/system/clock.h"
#include "platform/system/environment.h"
#include "platform/text/case.h"
#include "shared/files/file_methods.h"
#include "shared/log/private_files.h"
#include "shared/settings/product_settings.h"

namespace qv::shared {
namespace {

constexpr char kLogSection[] = "WIRE_SPN_DEBUG";

// Without a folder of the settings' own, the logs go to this user's state
// folder, never to a folder that every user shares.
std::string DefaultFolder() { return UserStateFolder("log"); }

// An unusable folder switches the log off rather than failing later. The
// default folder is made (private) when the log is on.
std::string CheckedMask(const std::string& mask, const std::string& folder, bool isDefault) {
  if (isDefault && qv::text::EqualsNoCase(std::string_view(mask), std::string_view("ALL")) && !EnsurePrivateFolder(folder)) return "NONE";
  if (!DirectoryExists(folder) || IsDirectoryNotWritable(folder)) return "NONE";
  return mask;
}

std::unique_ptr<TQvLoger> Configure(TQvLoger::Layout layout, const std::string& mask, const std::string& folder,
                                    int max_lines) {
  auto log = std::make_unique<TQvLoger>(layout);
  log->SetMask(mask);
  log->SetOutputFormat("HTML");
  log->SetMaxLines(max_lines);
  log->SetPath(folder);
  return log;
}

std::string EnvOrEmpty(const char* name) {
  const auto value = qv::sys::GetEnv(name);
  return value ? *value : std::string();
}

}  // namespace

int ParseMaxLines(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  text.remove_prefix(i);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  int value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return 10000;
  return value < 100 ? 100 : value;
}

std::unique_ptr<TQvLoger> CreateDebugLog() {
  const std::string mask = ReadProductRegValue(kLogSection, "MASK", "None");
  std::string folder = ReadProductRegValue(kLogSection, "PATH", "");
  const bool isDefault = folder.empty();
  if (isDefault) folder = DefaultFolder();
  folder = AddTrailingBackslash(folder);
  const int max_lines = ParseMaxLines(ReadProductRegValue(kLogSection, "MAX LINES", "10000"));
  return Configure(TQvLoger::Layout::kShared, CheckedMask(mask, folder, isDefault), folder, max_lines);
}

std::unique_ptr<TQvLoger> CreateTransportLog() {
  std::string mask = EnvOrEmpty("VUVAZAD_LOG_MASK");
  if (mask.empty()) mask = ReadProductRegValue(kLogSection, "MASK", "NONE");
  std::string folder = EnvOrEmpty("VUVAZAD_LOG_PATH");
  if (folder.empty()) folder = ReadProductRegValue(kLogSection, "PATH", "");
  const bool isDefault = folder.empty();
  if (isDefault) folder = DefaultFolder();
  folder = AddTrailingBackslash(folder);
  const int max_lines = ParseMaxLines(ReadProductRegValue(kLogSection, "MAX LINES", "10000"));
  return Configure(TQvLoger::Layout::kTransport, CheckedMask(mask, folder, isDefault), folder, max_lines);
}

void InitDebugLog() { DebugLog(); }

TQvLoger& DebugLog() {
  // Never destroyed: it serves until the very end of the process.
  static TQvLoger* const instance = CreateDebugLog().release();
  return *instance;
}

TQvLoger& TransportLog() {
  // The clock is made first so that it outlives the log, whose closing line
  // needs it at unload.
  static const bool clock_ready = (qv::sys::SystemClock(), true);
  (void)clock_ready;
  static const std::unique_ptr<TQvLoger> instance = CreateTransportLog();
  return *instance;
}

}  // namespace qv::shared
