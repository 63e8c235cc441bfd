#pragma once
// A run named by the host's keys, found through its test instance: the
// run exports name the test and the run, the step exports the run alone
// (its test is read from the run). On servers of version 720 the run's
// test set comes from a statement and its instance is the test's one in
// that set; on the others the run's own record names its test set and
// instance.
#include <optional>

#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {

struct RunAddress {
  long testSet = -1;
  long test = -1;
  Variant instances;  // the test set's instance factory
  Variant runs;       // the instance's run factory
};

// The run of the test's keys; none when the lookup finds no such run.
std::optional<RunAddress> LookUpRunOfTest(IDispatch* connection, long test_key, long run_key);
// Raises "Wrong Test or Run key" (translated) ":" test " " run when no
// such run is found.
RunAddress FindRunOfTest(IDispatch* connection, long test_key, long run_key);
// Raises "Wrong Run key" (translated) ":" run when no such run is found.
RunAddress FindRunForStep(IDispatch* connection, long run_key);

// The runs of the test's one instance in the test set (the road of 720,
// where a test stands once in a set).
RunAddress RunInTestSet(IDispatch* connection, long test_set, long test);

// The run object of the address (the run factory's Item of the key).
Variant RunObject(const RunAddress& address, long run_key);

}  // namespace qv::flatapi
