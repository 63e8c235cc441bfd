#pragma once
// How a test set is shown to a host from servers of version 800 on: the
// default test set (id 0) by its name, any other by its folder's path, a
// backslash and its name, or "Unattached\<name>" when it has no folder to
// read.
#include <string>

#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {

// The test set `id` of the connection's test-set factory `sets`, refreshed.
// Raises when the test set cannot be read. When its folder's path cannot
// be read: raises too, or, given `path_failure`, answers an empty text and
// keeps the failure's message there (a list goes on with its next item).
std::string TestSetDisplayText(const Variant& sets, long id, std::string* path_failure = nullptr);

}  // namespace qv::flatapi
