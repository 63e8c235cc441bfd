#pragma once
// The tests of the sample project: two folders of the test plan's tree
// (3 holds the manual tests Sign in and Sign out, 4 the flow Search), kept
// beside the defects.
#include <string>
#include <vector>

#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

struct SampleTest {
  long long id;
  long long folder;     // TS_SUBJECT
  std::u16string name;  // TS_NAME
  std::u16string type;  // TS_TYPE
};

// The rows, in id order.
const std::vector<SampleTest>& SampleTests();
// Declares TEST and ALL_LISTS in the store and puts the rows in.
void SeedSampleTests(ProjectStore& store);

}  // namespace qv::gateway
