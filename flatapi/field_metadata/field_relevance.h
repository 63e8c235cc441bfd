#pragma once
// Whether a field belongs to an entity type, as the factory of the
// entities answers it.
#include <string_view>

#include "platform/automation/unknown.h"

namespace qv::flatapi {

// True when the factory has no entity types (no ISupportEntityTypes, or no
// factory); otherwise the factory's own answer. Its failure raises
// AutomationError.
bool IsFieldRelevantToType(IUnknown* factory, std::string_view fieldName, std::string_view typeId);

}  // namespace qv::flatapi
