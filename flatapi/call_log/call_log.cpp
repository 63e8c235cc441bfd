#include "flatapi/call_log/call_log.h"

#include <algorithm>

#include "platform/system/module.h"
#include "platform/text/case.h"
#include "shared/files/file_methods.h"
#include "shared/log/debug_log.h"
#include "shared/log/private_files.h"
#include "shared/settings/product_settings.h"

namespace qv::flatapi {
namespace {

std::string LastComponent(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ThisLibraryPath() {
  static const int anchor = 0;
  return qv::sys::ModulePath(&anchor);
}

// The log is held by pointer so that unloading can close its file without
// the closing line a destroyed log writes. Made once (the static's own
// guard), closed only by the library's unload, when no export runs.
qv::shared::TQvLoger*& Slot() {
  static qv::shared::TQvLoger* log = nullptr;
  return log;
}

}  // namespace

std::string CallLogFileNamePart(std::string_view library_path) {
  const std::string file = LastComponent(std::string(library_path));
  std::string folder(library_path.substr(0, library_path.size() - std::min(library_path.size(), file.size())));
  const std::string prefix = !file.empty() && file[0] == 'J' ? "MP_" : "";
  return prefix + LastComponent(folder);
}

std::unique_ptr<qv::shared::TQvLoger> CreateCallLog(std::string file_name_part) {
  if (file_name_part.empty()) file_name_part = CallLogFileNamePart(ThisLibraryPath());
  std::string mask = qv::shared::ReadProductRegValue(kCallLogSection, "MASK", "None");
  std::string folder = qv::shared::ReadProductRegValue(kCallLogSection, "PATH", "");
  const bool on = qv::text::EqualsNoCase(std::string_view(mask), std::string_view("ALL"));
  if (folder.empty()) {
    // No shared folder such as a fixed temporary one: this user's own.
    folder = qv::shared::UserStateFolder("log");
    if (on && !qv::shared::EnsurePrivateFolder(folder)) mask = "NONE";
  }
  folder = qv::shared::AddTrailingBackslash(folder);
  if (!qv::shared::DirectoryExists(folder)) mask = "NONE";
  const int max_lines =
      qv::shared::ParseMaxLines(qv::shared::ReadProductRegValue(kCallLogSection, "MAX LINES", "10000"));
  auto log = std::make_unique<qv::shared::TQvLoger>(qv::shared::TQvLoger::Layout::kCallLog, file_name_part);
  log->SetMask(mask);
  log->SetOutputFormat("HTML");
  log->SetMaxLines(max_lines);
  log->SetPath(folder);
  return log;
}

qv::shared::TQvLoger& CallLog() {
  static const bool made = (Slot() = CreateCallLog().release(), true);
  (void)made;
  return *Slot();
}

void CloseCallLog() {
  qv::shared::TQvLoger*& log = Slot();
  if (log == nullptr) return;
  // Off first: the log's destruction then writes no closing line.
  log->SetMask("NONE");
  delete log;
  log = nullptr;
}

}  // namespace qv::flatapi
