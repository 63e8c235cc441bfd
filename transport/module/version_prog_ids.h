#pragma once
// The versioned and alias program identifiers of the library's classes,
// written beside the standard registration so that older and versioned
// names resolve to the same class.
#include <span>
#include <string>

#include "platform/automation/guid.h"
#include "platform/com/registry_script.h"

namespace qv::transport {

// One row of the names a family of servers answers to: the server name, the
// prefix of the alias program identifier, and its version (may be empty).
struct TCOMLibraryMatch {
  std::u16string_view serverName;
  std::u16string_view alias;
  std::u16string_view version;
};

// The rows this library answers to.
std::span<const TCOMLibraryMatch> LibraryMatches();

// The version of a server: that of the last row naming it (any letter
// case); empty when no row does.
std::u16string ServerVersion(std::u16string_view serverName);

// The keys written after the standard registration of one class (and
// removed before the standard removal):
//   <progId>\CurVer = <progId>.<version>
//   CLSID\{clsid}\VersionIndependentProgID, ProgID, Version
//   <alias>.<class>[.<row version>] = description, \Clsid, and \CurVer unless
//   the row is the server's own name at its own version.
qv::com::RegistryScript VersionProgIdScript(std::u16string_view serverName, std::u16string_view className,
                                            REFCLSID clsid, std::u16string_view description);

}  // namespace qv::transport
