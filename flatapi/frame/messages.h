#pragma once
// The texts the flat API composes itself for its failures.
#include <string>
#include <string_view>

namespace qv::flatapi {

inline constexpr char kReleaseLabel[] = "'Halcyra' (10.00)";

// "Error: <name>: this method is deprecated." and "From versions <release
// label> and above.", joined directly or, for the one export that asks for
// it, with one blank. Not translated.
std::string DeprecationText(std::string_view export_name, bool blank_between = false);
// "Error: <name>: Passed illegal argument '<argument>'." Not translated.
std::string IllegalArgumentText(std::string_view export_name, std::string_view argument);
// "Error: <name>: Unknown error.": what escaped an export that was no
// failure the frame knows. Not translated.
std::string UnclassifiedErrorText(std::string_view export_name);

}  // namespace qv::flatapi
