#pragma once
// The statement that lists a test's runs on servers that answer lists only
// through queries; its columns depend on the server's version. The test id
// goes in as a formatted integer.
#include <cstdint>
#include <string>

namespace qv::dialogs {

// Newest run first. A record: 0 run id, 1 run name, 2 test set (its name,
// or its id from 800), 3 status, 4 execution date, 5 execution time, and
// at 750 and from 800 also 6 test instance, 7 test id.
std::string TestRunsQuery(int32_t server_version, int32_t test_id);

}  // namespace qv::dialogs
