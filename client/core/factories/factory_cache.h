#pragma once
// The factories a session keeps: one slot per kept factory class, and the
// generic factories by entity type GUID. Released as a whole when the
// project changes, so a factory never outlives the project it is bound to
// inside the cache (callers may still hold theirs).
#include <array>
#include <cstddef>
#include <unordered_map>

#include "platform/automation/dispatch.h"
#include "platform/automation/guid.h"
#include "platform/com/com_ptr.h"

enum class KeptFactory : std::size_t {
#define QV_KEPT_FACTORY(name, type) name,
#include "client/core/factories/kept_factories.def"
#undef QV_KEPT_FACTORY
  Count
};

// "CBugFactory" for KeptFactory::BugFactory.
const char16_t* KeptFactoryClass(KeptFactory factory);

struct CFactoryCache {
  std::array<CComPtr<IDispatch>, static_cast<std::size_t>(KeptFactory::Count)> slots;
  std::unordered_map<GUID, CComPtr<IDispatch>> byTypeGuid;

  CComPtr<IDispatch>& Slot(KeptFactory factory) { return slots[static_cast<std::size_t>(factory)]; }
};
