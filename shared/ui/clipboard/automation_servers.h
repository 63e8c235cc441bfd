#pragma once
// Which office applications can receive exported data, found from the
// class registrations of the machine.
#include <bitset>
#include <cstddef>
#include <string_view>

namespace qv::ui {

// True when the class root holds `prog_id` with a class id and that class
// names `prog_id` as its version-independent programmatic id. A class
// registered under the id that names another one does not count.
bool IsAutomationServerRegistered(std::u16string_view prog_id);

// The kinds of export target, 0 to 5: 0, 3 and 4 are always there, 1 with
// the spreadsheet application, 2 with the word processor; 5 never.
using TExportTargets = std::bitset<6>;
inline constexpr std::size_t kSpreadsheetTarget = 1;
inline constexpr std::size_t kWordProcessorTarget = 2;

// Computed from the registrations on every call.
TExportTargets ComputeExportTargets();
// Computed once, on first use, and kept for the process.
const TExportTargets& ExportTargets();

}  // namespace qv::ui
