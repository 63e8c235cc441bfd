#pragma once
// Flags and numbers as the texts that requests and answers carry.
#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"
#include "platform/automation/variant.h"

// VARIANT_TRUE when the text is "Y" or "y".
VARIANT_BOOL IsYesVariantBool(const OLECHAR* text);
// "Y" for any non-zero value, else "N".
CBstr BoolToYN(VARIANT_BOOL value);
// VT_BSTR holding the decimal text; the caller clears the VARIANT.
VARIANT LongToVariantText(LONG value);
// 0 for a null or empty text; otherwise leading white space, an optional
// sign and decimal digits up to the first other character, clamped to the
// 32-bit range on overflow.
LONG StrToLong(const OLECHAR* text);
LONG StrToLong(std::u16string_view text);
