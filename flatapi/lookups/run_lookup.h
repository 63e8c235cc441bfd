#pragma once
// Runs found by their identifiers: their test set, test and instance, and
// the local folder of their result files.
#include <string>

#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {

// The run's test-set identifier; -1 when there is no such run or on failure.
long RunCycleId(long test, long run);
// The same by the run alone; `test` gets the run's test (-1 when none).
long RunTestAndCycle(long run, long& test);
// The test set; `key` gets [test, instance] as texts and `test` the run's
// test. -1 (test -1, key empty) when nothing is found.
long RunKey(long run, Variant& key, long& test);
// The local folder of the run's results below the test's storage, empty
// when the run's folder does not lie below the test's. The run's folder is
// the server's: its part below the test's folder is joined to the local
// storage only when it stays below it (no "..", root, drive or stream),
// with this machine's separator.
void RunResultFolder(const Variant& run, long test, std::string& folder);

}  // namespace qv::flatapi
