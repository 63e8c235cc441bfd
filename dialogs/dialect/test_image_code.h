#pragma once
// The picture a test gets in the dialogs' lists: by its type and whether it
// has design steps, a business-process test by its status.
#include <string_view>

namespace qv::dialogs {

// 0 to 21. A test without a path is a plain manual one whatever its type
// (1, or 2 with steps).
int GetTestTypeImageCode(std::string_view type, std::string_view path, std::string_view status, int step_count);

}  // namespace qv::dialogs
