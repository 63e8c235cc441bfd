#pragma once
// A new list holding one text for each comma-separated entry of a text,
// in order: empty entries are kept (so positions stay), an empty last
// entry is dropped, as the split of texts does.
#include "client/core/text/cbstr.h"
#include "client/idl/list.h"

HRESULT CreateListOfCommaTexts(const CBstr& text, IList** list);
