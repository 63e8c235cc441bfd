#pragma once
// The identifier of one request: a new GUID in the registry form without
// its braces (36 characters, upper-case hexadecimal).
#include <string>

namespace qv::transport {

std::u16string NewRequestGuid();

}  // namespace qv::transport
