#pragma once
// Switches of the process's command line as "name=value" entries: a
// parameter longer than one character that begins with "-" is a switch
// (its name without the "-"); the next parameter that is not a switch is
// its value; any further non-switch parameter is ignored.
#include <string>
#include <vector>

namespace qv::shared {

// Clears the list and fills it from the given parameters (the program
// itself not among them).
void ParseSwitches(const std::vector<std::string>& parameters, std::vector<std::string>& list);

// Clears the list and fills it from the parameters of this process.
void ParseCommandLineSwitches(std::vector<std::string>& list);
void ParseCommandLineSwitches(std::vector<std::u16string>& list);

// The switches of this process, read once on first use.
const std::vector<std::string>& CommandLineSwitches();
const std::vector<std::u16string>& CommandLineSwitchesW();

}  // namespace qv::shared
