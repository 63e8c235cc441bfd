#pragma once
// The name lists the connection hands out: the server answers a list as one
// record whose item values are the names (the item names mean nothing).
#include <string_view>

#include "client/core/text/cbstr.h"
#include "client/idl/zeph.h"

namespace qv::core {

// A new list of the values of the first record of the text, in order,
// leaving out every value that equals one of the excluded names exactly
// (a comma-separated list; empty excludes nothing).
HRESULT BuildNameList(const CBstr& answer, std::u16string_view excluded, IList** list);

}  // namespace qv::core
