#pragma once
// Whether a testing tool works on the repository folder directly (LAN-only
// mode 1) or through the object model's extended storage (0). Decided per
// host program:
//
//   casprun.exe                               "...\TestingTools\Caspell",
//                                             "CS DirectFileAccess", "CS_DirectFileAccess"
//   harrowctl.exe, ostwick.exe, harrowview.exe "...\TestingTools\Harrowfield",
//                                             "HF DirectFileAccess", "HF_DirectFileAccess"
//
// Any other program: 0. A server named without "://": 1. Otherwise the
// first non-empty of the server parameter (when a connection above version
// 720 is held), the ini key of section "Qv-General" of pellanor.ini and the
// value "DirectFileAccess" of the program's key under HKEY_LOCAL_MACHINE
// decides: "y" in any case 1, anything else 0. An empty or missing registry
// value gives 0 and writes "N" there.
#include <string>

#include "flatapi/paths/server_params.h"

namespace qv::flatapi {

struct LanOnlyInputs {
  // The host program's file name, without its folder.
  std::string program;
  std::string server;
  // Empty unless a connection above version 720 is held.
  ServerParams params;
};

int DecideLanOnlyMode(const LanOnlyInputs& inputs);

// The host program's file name, without its folder.
std::string HostProgramName();

// The process's mode (GetLANOnlyMode): decided once from this program, the
// session's server and the held connection, then kept until the host sets
// it (-1 decides again).
int ProcessLanOnlyMode();

}  // namespace qv::flatapi
