/*
 * Builds the command line that starts the installed program again, where the added parameter makes
 * the run silent, and stores it in the machine's run-once list.
 */
#include "setup/install/retry.h"

#include "platform/registry/registry.h"
#include "setup/routines/registry_text.h"

namespace qv::setup {

std::string RetryCommand(std::string_view program_path) {
  const std::string path(program_path);
  const bool quote = path.find_first_of(" \t") != std::string::npos;
  return (quote ? "\"" + path + "\"" : path) + " silence";
}

bool ScheduleRetry(std::string_view program_path) {
  return WriteRegistryText(HKEY_LOCAL_MACHINE, kRunOnceKey, kRunOnceValue, RetryCommand(program_path));
}

}  // namespace qv::setup
