#pragma once
// The instances of a test in a test set: up to 920 one SQL query each,
// later through the test set's instance factory.
#include <string>
#include <string_view>

#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {

// How many instances the test has in the test set; raises the object
// model's (or the statement's) failure, which is no answer of "none".
long CountInstances(long test_set, long test);
// The same with 0 on failure.
long InstanceCount(long test_set, long test);
// The test's instances in the test set, ascending (the object model's list,
// whatever the version); raises the object model's failure.
Variant ListInstances(long test_set, long test);
// The same; false when no list was made.
bool InstanceList(long test_set, long test, Variant& list);
// The instance numbers, ascending, each followed by `separator`, the last
// character of the whole removed; raises when they cannot all be read.
std::string InstanceNumbersText(long test_set, long test, std::string_view separator);
// The same, empty on failure.
void InstanceNumbers(long test_set, long test, std::string_view separator, std::string& text);
// The lowest instance number, -1 when none (1 when up to 920 the query
// cannot even be sent).
long FirstInstance(long test_set, long test);

}  // namespace qv::flatapi
