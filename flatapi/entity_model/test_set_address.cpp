/*
 * Turns the test-set text and test key of a host's call into a test set id and an instance key,
 * and fetches the matching objects. LookUpTestSet comes first and reports a missing set as a
 * negative id; RequireTestSet turns that into an exception where the caller needs one. The
 * instance key functions build on each other, from an empty answer to a raised one.
 */
#include "flatapi/entity_model/test_set_address.h"

#include "flatapi/late_binding/late_call.h"
#include "flatapi/lookups/instance_lookup.h"
#include "flatapi/lookups/keys.h"
#include "flatapi/lookups/test_set_lookup.h"
#include "shared/text/exception.h"
#include "shared/text/translate.h"

namespace qv::flatapi {

TestSetAddress LookUpTestSet(std::string_view cycle_name, long test_key) {
  TestSetAddress address;
  // Parsing fills address.text, which the id lookup below depends on.
  ParseTestSetSpec(cycle_name, test_key, address.text, address.key);
  address.id = TestSetIdFromText(address.text);
  return address;
}

void RequireTestSet(const TestSetAddress& address, std::string_view separator) {
  // Id 0 is a valid test set, so only negative ids are refused.
  if (address.id >= 0) return;
  throw qv::shared::Exception(qv::shared::Translate("Wrong TestSet name") + std::string(separator) + address.text);
}

Variant TestSetObject(IDispatch* connection, long id) {
  const Variant sets = GetObjectProperty(connection, u"TestSetFactory");
  return GetObjectProperty(sets.AsObject(), u"Item", {Variant::Int(id)});
}

Variant InstanceFactory(IDispatch* connection, long id) {
  const Variant set = TestSetObject(connection, id);
  return GetObjectProperty(set.AsObject(), u"TSTestFactory");
}

// The record's key wins even over an instance number the caller gives. Otherwise, for test 15 and
// instance -1, a first instance of 2 yields [15, 2].
Variant InstanceKeyOf(const TestSetAddress& address, long test_key, long instance) {
  if (!address.key.IsEmpty()) return address.key;
  const long number = instance < 0 ? FirstInstance(address.id, test_key) : instance;
  if (number < 0) return Variant();
  return Variant::Array({Variant::Int(test_key), Variant::Int(number)});
}

Variant RequiredInstanceKey(const TestSetAddress& address, long test_key, long instance) {
  Variant key = InstanceKeyOf(address, test_key, instance);
  if (key.IsEmpty()) throw qv::shared::Exception("Test instance not found");
  return key;
}

Variant ClassicInstanceKey(const TestSetAddress& address, long test_key) {
  return RequiredInstanceKey(address, test_key, -1);
}

// The key may itself be an array, so [15, 2] becomes an array holding that one pair.
Variant KeyList(const Variant& key) { return Variant::Array({key}); }

}  // namespace qv::flatapi
