#pragma once
// The test set and test instance a host's arguments name. The test-set
// text is a name or path, or a record carrying the test set and an
// instance key; an instance is named by that key, by the test alone, or
// (on servers that keep several instances of a test in one set) by the
// test and its instance number.
#include <string>
#include <string_view>

#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {

struct TestSetAddress {
  long id = -1;       // negative: no such test set
  std::string text;   // the test-set text looked up (messages, "TC_CYCLE")
  Variant key;        // the record's instance key; empty when none
};

// The lookup of `cycle_name` for the test `test_key` (a record's key
// whose test is another is dropped). Never raises.
TestSetAddress LookUpTestSet(std::string_view cycle_name, long test_key);

// Raises "Wrong TestSet name" (translated), `separator` and the text when
// the address names no test set.
void RequireTestSet(const TestSetAddress& address, std::string_view separator);

// The test set of the address, and its instance factory.
Variant TestSetObject(IDispatch* connection, long id);
Variant InstanceFactory(IDispatch* connection, long id);

// The key of the exports that take an instance number: the record's key;
// else [test, instance], a negative number standing for the test's first
// instance in the set; empty when the test has none there.
Variant InstanceKeyOf(const TestSetAddress& address, long test_key, long instance);
// The same; none raises "Test instance not found" (as it stands).
Variant RequiredInstanceKey(const TestSetAddress& address, long test_key, long instance);

// The instance the classic exports name by the test alone: the record's
// key, else the test's first instance in the set. (The instance factory
// takes a bare number as an instance's own id, which a test's key is not:
// handed the test's key it would read or change another test's instance.)
Variant ClassicInstanceKey(const TestSetAddress& address, long test_key);

// The one-element array RemoveItem takes for a key.
Variant KeyList(const Variant& key);

}  // namespace qv::flatapi
