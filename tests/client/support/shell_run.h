#pragma once
// A command run through the shell as a user types it, with what it printed
// (standard error too) and its exit status; -1 when it did not exit.
#include <stdio.h>
#include <sys/wait.h>

#include <string>

namespace qv::testing {

struct ShellRun {
  int status = -1;
  std::string output;
};

inline ShellRun Shell(const std::string& command) {
  ShellRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace qv::testing
