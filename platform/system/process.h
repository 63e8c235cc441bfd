#pragma once
// Facts about the running process: its id and its command line.
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/types.h"

DWORD GetCurrentProcessId();

// The command line as one text: the arguments (the program first) joined by
// blanks, each quoted as QuoteCommandLineArgument does. The buffer lives as
// long as the process.
LPWSTR GetCommandLineW();
char* GetCommandLineA();
inline LPWSTR GetCommandLine() { return GetCommandLineW(); }

namespace qv::sys {

// The arguments as the process received them, the program first (UTF-8).
const std::vector<std::string>& CommandLineArguments();

// An argument as it must appear in a command line so that the usual
// splitting rule gives it back: unchanged when it has no blank, tab or
// double quote and is not empty; otherwise in double quotes, with each
// double quote written as \" and the backslashes right before a double quote
// (or before the closing quote) doubled.
std::string QuoteCommandLineArgument(std::string_view argument);
std::string JoinCommandLine(const std::vector<std::string>& arguments);

}  // namespace qv::sys
