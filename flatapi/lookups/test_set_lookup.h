#pragma once
// Test sets found by the host's texts: "folder\name", a bare name (only the
// default test set), or "Root\name" and "Unattached\name" for the test sets
// of no folder. Found identifiers are kept in TestSetIdCache.
#include <string>
#include <string_view>

#include "platform/automation/dispatch.h"

namespace qv::flatapi {

// The name of the test set of a project with none named otherwise.
inline constexpr char kDefaultTestSetName[] = "default";
// A test set of exactly this name, where one exists, is the default one.
inline constexpr char kMarkedDefaultTestSetName[] = "???W?????????????";

// The default test set's name as the export gives it, with the export's
// result: 1 without a connection (the name then "default" up to 920 and
// none above), else 0. Nothing raises; a failure gives "default".
struct DefaultName {
  int result = 0;
  bool named = false;
  std::string name;
};
DefaultName DefaultTestSetName();

// The test set's identifier, 0 for the default test set (a bare name),
// -1 when not found. Never raises.
long TestSetIdFromText(std::string_view text);

}  // namespace qv::flatapi
