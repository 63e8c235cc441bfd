#pragma once
// One run of the set-up: the client's libraries copied into their folders
// and registered, the sibling testing tool's direct file access switched
// off, old copies cleaned up.
#include <string>

namespace qv::setup {

struct InstallOptions {
  // Where the files to install are: the program's own folder.
  std::string source_folder;
  // Run with any command-line parameter: no message but the copy rule's,
  // and a failure schedules a retry at the next logon.
  bool silent = false;
  // The installed program, which a retry runs again.
  std::string program_path;
};

// True when every step succeeded. Messages go to the message sink
// (messages.h).
bool RunInstallation(const InstallOptions& options);

}  // namespace qv::setup
