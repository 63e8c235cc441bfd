#pragma once
// Reading a caller's enumerator into a list (CopyFrom of the value lists).
#include <functional>

#include "platform/com/enum_variant.h"

// Asks the source for up to count items, a batch at a time, and hands each
// to take in order. Stops at the first failure of the source or of take and
// returns it; a source that runs dry (fewer items than asked for, or
// S_FALSE) ends the copy with S_OK. Every item fetched is cleared, also on
// failure. The caller checks source and count.
HRESULT TakeEnumeratedItems(IEnumVARIANT* source, LONG count,
                            const std::function<HRESULT(const VARIANT&)>& take);
