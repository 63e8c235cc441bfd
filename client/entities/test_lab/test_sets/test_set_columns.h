#pragma once
// The test sets' table and columns are the exported constants of
// client/core/factories/table_names.h (TESTSET_TABLE, TESTSET_NAME ...);
// what only the test sets add is here.
#include "client/core/factories/table_names.h"

// The folder id of test sets that belong to no folder ("Unattached").
inline constexpr long kUnattachedFolder = -2;
