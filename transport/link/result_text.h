#pragma once
// Reading the results of a server call by position.
#include <cstdint>
#include <string>

#include "transport/wire/owned_variant.h"

namespace qv::transport {

// The result converted to text; empty when there is no such result.
std::u16string ResultText(const TArrayOfVariant& results, std::size_t index);
// The result converted to a 64-bit integer; raises when it is missing or
// not a number, since a caller would otherwise act on a made-up value.
std::int64_t ResultInt64(const TArrayOfVariant& results, std::size_t index);

}  // namespace qv::transport
