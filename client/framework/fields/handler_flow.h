#pragma once
// The trace event of a handler that changed its arguments and let the
// next one go on.
#include "client/idl/fields.h"

namespace qv::fields {

// phase: "PRE" or "POST"; operation: the name the loop is traced under.
void LogHandlerFlow(ISystemFieldsExtension* handler, LONG flow, const char16_t* phase, const char16_t* operation);

}  // namespace qv::fields
