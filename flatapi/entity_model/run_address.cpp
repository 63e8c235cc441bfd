/*
 * Resolves a run key to the factories through which the run object is reached. The server version
 * picks the road: on 720 a lookup gives the test set and the test's first instance there is taken,
 * elsewhere the run's record gives the test set and instance key. Both roads end in Through, which
 * walks from the test set's instance factory to the instance and its run factory. RunObject then
 * fetches the run itself from the address.
 */
#include "flatapi/entity_model/run_address.h"

#include <string>
#include <utility>

#include "flatapi/entity_model/test_set_address.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/lookups/run_lookup.h"
#include "flatapi/state/process_state.h"
#include "shared/text/exception.h"
#include "shared/text/translate.h"

namespace qv::flatapi {
namespace {

constexpr int kStatementRoad = 720;

[[noreturn]] void Fail(const std::string& text) { throw qv::shared::Exception(text); }

// Fills the address from the outside in; a failing property read raises, so a caller never
// receives a half-filled address.
RunAddress Through(IDispatch* connection, long set, long test, const Variant& instance_key) {
  RunAddress address;
  address.testSet = set;
  address.test = test;
  address.instances = InstanceFactory(connection, set);
  const Variant instance = GetObjectProperty(address.instances.AsObject(), u"Item", {instance_key});
  address.runs = GetObjectProperty(instance.AsObject(), u"RunFactory");
  return address;
}

// Elsewhere the run's record names its test set and instance; the key
// travels as numbers, as the instance factory takes them.
bool ThroughRunRecord(IDispatch* connection, long run_key, RunAddress& address) {
  Variant key;
  long test = -1;
  const long set = RunKey(run_key, key, test);
  // Leaves `address` untouched when the record gives no test set or no instance key.
  if (set < 0 || key.IsEmpty()) return false;
  const Variant numbers = Variant::Array({Variant::Int(key.ElementAt(0).AsInt()), Variant::Int(key.ElementAt(1).AsInt())});
  address = Through(connection, set, test, numbers);
  return true;
}

}  // namespace

// The set address carries an id but no record key, so ClassicInstanceKey goes straight to the
// test's first instance; it raises when the test has none in the set.
RunAddress RunInTestSet(IDispatch* connection, long test_set, long test) {
  TestSetAddress set_address;
  set_address.id = test_set;
  return Through(connection, test_set, test, ClassicInstanceKey(set_address, test));
}

// The test key takes part on 720 only; elsewhere the run key alone leads to the address, whose
// test comes from the run's record. An empty answer covers a failed key lookup, while errors from
// the object model still raise.
std::optional<RunAddress> LookUpRunOfTest(IDispatch* connection, long test_key, long run_key) {
  if (ProcessState::Instance().ServerVersion() == kStatementRoad) {
    const long set = RunCycleId(test_key, run_key);
    if (set < 0) return std::nullopt;
    return RunInTestSet(connection, set, test_key);
  }
  RunAddress address;
  if (!ThroughRunRecord(connection, run_key, address)) return std::nullopt;
  return address;
}

RunAddress FindRunOfTest(IDispatch* connection, long test_key, long run_key) {
  std::optional<RunAddress> found = LookUpRunOfTest(connection, test_key, run_key);
  // For test 12 and run 34 the untranslated message reads "Wrong Test or Run key:12 34".
  if (!found) {
    Fail(qv::shared::Translate("Wrong Test or Run key") + ":" + std::to_string(test_key) + " " +
         std::to_string(run_key));
  }
  return *std::move(found);
}

RunAddress FindRunForStep(IDispatch* connection, long run_key) {
  const std::string wrong = qv::shared::Translate("Wrong Run key") + ":" + std::to_string(run_key);
  if (ProcessState::Instance().ServerVersion() == kStatementRoad) {
    long test = -1;
    // Gives the test set as its result and the test through `test`, since a step export supplies
    // neither.
    const long set = RunTestAndCycle(run_key, test);
    if (set < 0) Fail(wrong);
    return RunInTestSet(connection, set, test);
  }
  RunAddress address;
  if (!ThroughRunRecord(connection, run_key, address)) Fail(wrong);
  return address;
}

Variant RunObject(const RunAddress& address, long run_key) {
  return GetObjectProperty(address.runs.AsObject(), u"Item", {Variant::Int(run_key)});
}

}  // namespace qv::flatapi
