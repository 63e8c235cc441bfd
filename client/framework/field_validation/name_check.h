#pragma once
// The characters the names of some entities may not hold, by the column
// being set (letter case ignored); other columns take any text.
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

// S_OK, or error 5100 naming what is wrong: a test parameter name (TP_NAME)
// must not be empty, hold special or control characters or the escapes of
// "<" and ">", nor be longer than 250 characters; the other name columns
// list the characters they refuse.
HRESULT CheckName(const CBstr& column, const CBstr& value);
