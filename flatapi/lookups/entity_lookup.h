#pragma once
// Entities and session facts the exports look up by the host's texts.
#include <string>
#include <string_view>

#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {

// The attachment factory of the entity of kind (any case) "bug", "req",
// "test", "run", "all_lists" (a subject folder) or "testcycl" (a key
// "set~instance"). A key that is not a number, or another kind, leaves
// `factory` empty; the object model's failures raise.
void AttachmentsOf(std::string_view kind, std::string_view key, Variant& factory);
// The session's user: the legacy back end's in legacy mode, else the
// connection's UserName (empty without a connection).
std::string SessionUserName();
// Whether the entity's VCS yields an object; any failure gives false.
bool HasVersionControl(const Variant& entity);

}  // namespace qv::flatapi
