#pragma once
// The tables of the legacy calls, one per family; each test file defines
// its family's, and the local-server group runs them all again.
#include <vector>

#include "tests/flatapi/legacy_calls/legacy_calls_fixture.h"

namespace qv::flatapi::testing {

std::vector<Row> TestRows();
std::vector<Row> RunAndStepRows();
std::vector<Row> QueryRows();
// Run history without the 6.0 interface.
std::vector<Row> HistoryByQueryRows();
std::vector<Row> VcsRows();
std::vector<Row> TreeRows();
std::vector<Row> ServerRows();
std::vector<Row> AttachmentRows();

}  // namespace qv::flatapi::testing
