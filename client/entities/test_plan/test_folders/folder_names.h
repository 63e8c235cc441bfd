#pragma once
// What the test-plan and test-lab folders do alike with the values put
// into their name columns: a name is kept without the white space around
// it, trimmed as the tree-node name check trims.
#include "client/core/text/cbstr.h"
#include "platform/automation/variant.h"

namespace qv::test_folders {

// A value holding the text of `value` trimmed at both ends; the caller
// clears it.
VARIANT TrimmedNameValue(const VARIANT& value);

}  // namespace qv::test_folders
