#pragma once
#include <string>
#include <string_view>

namespace qv::setup {

inline constexpr char kRunOnceKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
inline constexpr char kRunOnceValue[] = "KS Nimbrel 9.5";

// The command that runs the installed program again, silently: its own
// path (in quotes when it holds a blank) and " silence".
std::string RetryCommand(std::string_view program_path);

// Asks the system to run that command at the next logon (the machine's
// run-once list). The installed program runs itself again: a copy of it
// in the temporary-files folder could be replaced by anyone before the
// next logon. False when the entry cannot be written.
bool ScheduleRetry(std::string_view program_path);

}  // namespace qv::setup
