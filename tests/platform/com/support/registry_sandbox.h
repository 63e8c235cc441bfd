#pragma once
// Points the registry stand-in at a fresh temporary folder for the whole
// test program, before any test touches the registry, and removes the
// folder when the program ends.
#include <string>

namespace qv::com::testing {

// The folder in use.
const std::string& RegistrySandboxFolder();

}  // namespace qv::com::testing
