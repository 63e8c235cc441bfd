#pragma once
// The instances of a test in a test set: up to 920 one SQL query each,
// later through the test set's instance factory.
#include <string>
#include <string_view>

#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {

// 0 on failure.
long InstanceCount(long test_set, long test);
// The test's instances in the test set, ascending; false when no list was made.
bool InstanceList(long test_set, long test, Variant& list);
// The instance numbers, ascending, each followed by `separator`, the last
// character of the whole removed. Failures leave what was built.
void InstanceNumbers(long test_set, long test, std::string_view separator, std::string& text);
// The lowest instance number, -1 when none (1 when up to 920 the query
// cannot even be sent).
long FirstInstance(long test_set, long test);

}  // namespace qv::flatapi
