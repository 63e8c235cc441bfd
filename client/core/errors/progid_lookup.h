#pragma once
// The program identifier registered for a class: the source of the errors
// that a class raises.
#include <functional>
#include <string>

#include "platform/automation/guid.h"

namespace qv::core {

using ProgIdResolver = std::function<std::u16string(REFCLSID)>;

// Empty for GUID_NULL and for a class without a registered identifier.
std::u16string ProgIdOf(REFCLSID clsid);

// Replaces the lookup (an empty function restores the lookup of the
// class registration, ProgIDFromCLSID) and
// returns the previous one. For tests and for the module's start-up.
ProgIdResolver SetProgIdResolver(ProgIdResolver resolver);

}  // namespace qv::core
