#pragma once
// The owner of attachments a host names by a subject path: a test folder
// of the test plan, or a test (the folder path ending with the test's
// name).
#include <string_view>

#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {

inline constexpr long kOwnerFolder = 0;
inline constexpr long kOwnerTest = 1;

// `kind` kOwnerFolder looks for a folder, kOwnerTest for a test, any other
// value for a folder first and a test when no folder resolves; `kind` then
// tells which was tried last. An empty variant when nothing resolves.
Variant OwnerBySubjectPath(IDispatch* connection, std::string_view path, long& kind);

}  // namespace qv::flatapi
