#pragma once
// The automation classes of the built-in entity types, by name, with the
// class identifier of each.
#include "platform/automation/guid.h"

struct EntityClass {
  const char16_t* name;
  GUID clsid;
};

namespace EntityClasses {
#define QV_ENTITY_CLASS(name, identifier) inline constexpr EntityClass name{u## #name, qv::GuidFrom(identifier)};
#include "client/framework/types/entity_classes.def"
#undef QV_ENTITY_CLASS
}  // namespace EntityClasses
