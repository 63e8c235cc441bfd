/*
 * Composes the API's error texts around an export's name; each call returns a new string and
 * stores nothing.
 */
#include "flatapi/frame/messages.h"

namespace qv::flatapi {

std::string DeprecationText(std::string_view export_name, bool blank_between) {
  // Without blank_between the two sentences join directly, as in "deprecated.From versions".
  return "Error: " + std::string(export_name) + ": this method is deprecated." + (blank_between ? " " : "") +
         "From versions " + kReleaseLabel + " and above.";
}

std::string IllegalArgumentText(std::string_view export_name, std::string_view argument) {
  return "Error: " + std::string(export_name) + ": Passed illegal argument '" + std::string(argument) + "'.";
}

std::string UnclassifiedErrorText(std::string_view export_name) {
  return "Error: " + std::string(export_name) + ": Unknown error.";
}

}  // namespace qv::flatapi
