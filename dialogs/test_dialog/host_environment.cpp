/*
 * Reads the running program's file name from the /proc link and the system language, leaving the
 * name empty when the link cannot be read.
 */
#include "dialogs/test_dialog/host_environment.h"

#include <QLocale>
#include <filesystem>
#include <system_error>

namespace qv::dialogs {

THostEnvironment ProcessHostEnvironment() {
  THostEnvironment host;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) host.ExeFileName = program.filename().string();
  host.JapaneseSystem = QLocale::system().language() == QLocale::Japanese;
  return host;
}

}  // namespace qv::dialogs
