#pragma once
// A test path may begin with the tag of its repository, "[qv]\", "[qv]",
// "[nb]\" or "[nb]" in any letter case; the tag is dropped before the path
// is used.
#include <string>
#include <string_view>

namespace qv::flatapi {

std::string StripPathTag(std::string_view path);

}  // namespace qv::flatapi
