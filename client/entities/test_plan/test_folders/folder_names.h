#pragma once
// What the test-plan and test-lab folders do alike with the values put
// into their name columns: a name is kept without the white space around
// it.
#include "client/core/text/cbstr.h"
#include "platform/automation/variant.h"

namespace qv::test_folders {

CBstr TrimmedName(const CBstr& text);

// A value holding the text of `value` trimmed at both ends; the caller
// clears it.
VARIANT TrimmedNameValue(const VARIANT& value);

}  // namespace qv::test_folders
