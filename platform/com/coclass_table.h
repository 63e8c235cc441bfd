#pragma once
// What the generated header of an IDL file says about each of its classes:
// the class identifier, the interfaces the class lists (outgoing ones
// marked) and the members of its default interface, so that code checking
// every class of a type library reads them from the one place they are
// declared instead of from a copy that falls behind.
#include <span>

#include "platform/automation/guid.h"

namespace qv::com {

struct CoclassInterface {
  const char16_t* name;
  const IID* iid;
  bool outgoing;  // a source interface: the class calls it, it does not answer it
};

struct CoclassInfo {
  const char16_t* name;
  const CLSID* clsid;
  std::span<const CoclassInterface> interfaces;
  const char16_t* defaultInterface;  // null when the class lists only outgoing interfaces
  // Every member name of the default interface and of its bases up to
  // IDispatch, once each (a property's get and put share one name).
  std::span<const char16_t* const> defaultMembers;
};

}  // namespace qv::com
