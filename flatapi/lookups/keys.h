#pragma once
// The host's keys and texts read apart: test~instance keys, test-set specs
// (a name, or a record with the name and a key) and the "<[EXP]>" marker.
#include <string>
#include <string_view>

#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {

// The number before ("12~3" gives 12) or after (3) the tilde; -1 when it is
// absent or not a number. A key without a tilde gives -1 and, for the
// instance, the whole number; an empty or null key -1 for both.
long TestIdFromKey(const Variant& key);
long InstanceFromKey(const Variant& key);

// name := the text and key empty, unless the text reads as one record:
// then its "test_set" and its "testcycle_id" (as a text). A text that does
// not read leaves the name as it is.
void TestSetSpecFromRecord(std::string_view text, std::string& name, Variant& key);
// The same; a key whose test is not `test_id` (both 0 or more) is emptied.
void ParseTestSetSpec(std::string_view text, long test_id, std::string& name, Variant& key);

// Without a trailing "<[EXP]>" (in any case).
std::string StripExpSuffix(std::string_view text);

}  // namespace qv::flatapi
