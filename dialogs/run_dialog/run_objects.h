#pragma once
// What the run dialog asks the object model, by late binding on the
// connection: a test's runs and a test set's shown text.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/automation/dispatch.h"

namespace qv::dialogs {

// Calls `add` with each run of the test, the run id the list's first sort
// key (so in id order, where the statement of older servers lists the
// newest first). Raises on a failed call.
void ForEachTestRun(IDispatch* connection, int32_t test_id, const std::function<void(IDispatch* run)>& add);

// The test set's folder path, "\" and its name; only the name when its
// folder cannot be read; empty when the test set cannot be read.
std::string TestSetText(IDispatch* connection, int32_t test_set_id);

}  // namespace qv::dialogs
