#pragma once
// Server parameters as the path decisions read them: a name in, its text
// out; a parameter that cannot be read counts as empty.
#include <functional>
#include <string>
#include <string_view>

#include "platform/automation/dispatch.h"

namespace qv::flatapi {

using ServerParams = std::function<std::string(std::string_view name)>;

// The connection's QvParams, read by late binding; an automation failure
// gives an empty text.
ServerParams ConnectionParams(IDispatch* connection);

}  // namespace qv::flatapi
