#pragma once
// The test lab of the sample tests: the test-lab folder Nightly (12) below
// the root, its test set Sprint 1 (21), sample test Sign in (1) placed in
// it twice (instances 1 and 2, rows 31 and 32), and one run of each
// instance: 51 "Run_1" (instance 1, Passed) and 52 "Run_2" (instance 2,
// Failed), a day apart. Sign out (2) has no runs.
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

// Declares CYCLE, TESTCYCL and RUN in the store and puts the rows in; the
// test-lab root (CYCL_FOLD 0) comes with SeedSampleTests, called first.
void SeedSampleRuns(ProjectStore& store);

}  // namespace qv::gateway
