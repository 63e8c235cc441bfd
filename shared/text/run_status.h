#pragma once
#include <string>
#include <string_view>

namespace qv::shared {

// A run-status name of the Japanese interface back to the English name the
// server stores ("Passed", "Failed", "No Run", "Not Completed", "N/A"),
// compared without regard to case; any other text comes back unchanged.
std::string UntranslateRunStatus(std::string_view status);

}  // namespace qv::shared
