#pragma once
// The version a check-in makes when the host names none: the one after the
// test's current version. Versions are three whole numbers joined by full
// stops; the last counts up, and a part that reaches 1000 starts again at 1
// and carries into the one before it.
#include <string>
#include <string_view>

namespace qv::flatapi {

// The version after `current` ("1.1.999" gives "1.2.1"). Raises the
// general exception with the translated "Version string exceeds maximum
// limit" when the first part would reach 1000, and with
// "Wrong version string: <current>" when it is not at least three whole
// numbers.
std::string NextVersion(std::string_view current);

}  // namespace qv::flatapi
