#pragma once
// Whether a put changes a field of an analysis entity: only a change is
// checked against the permissions, as only a change is stored.
#include "client/core/text/cbstr.h"
#include "platform/automation/variant.h"

namespace analysis {

enum class FieldKind { kText, kFlag, kNumber };

// current: the field's text now. A flag compares by its "Y" test, a number
// by its value (a value that is none changes it), a text by its text
// without trailing blanks, as the put stores it.
bool PutChanges(const CBstr& current, const VARIANT& value, FieldKind kind);
// The value as a 32-bit number; false when it is none.
bool AsLong(const VARIANT& value, LONG& number);

}  // namespace analysis
