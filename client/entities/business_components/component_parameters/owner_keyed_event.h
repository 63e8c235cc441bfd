#pragma once
// The event an owner sends its children once the server gave it its id
// (a component to its parameters, a facet to its steps).
#include <optional>
#include <string_view>

#include "client/core/text/cbstr.h"

namespace component_items {

constexpr LONG kOwnerKeyed = 9;

// The owner's new id, which the event's text names after "ID" and one
// separating character; none when the text names no id.
std::optional<LONG> OwnerIdOfKeyedEvent(const CBstr& text);

}  // namespace component_items
