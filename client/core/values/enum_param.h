#pragma once
// Three-valued enumeration arguments that callers may pass either as the
// plain values 0, 1, 2 or as the flag values 4, 8, 16.
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

// 0 or 4 give 0, 1 or 8 give 1, 2 or 16 give 2 (S_OK). Any other value
// raises QvOLE_INVALID_PARAM_ENUM with message 217 and returns its HRESULT;
// *normalized is then left alone.
HRESULT NormalizeEnumParam(LONG value, LONG* normalized);
