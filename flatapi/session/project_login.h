#pragma once
// Logging the held connection into a project (QvAPI_Connect without its
// legacy road and frame): the session texts kept, the open project kept
// when it is the one asked for, else closed and the asked one opened; then
// the download rules made sure of and the path decisions taken.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv::flatapi {

// What is let go before an open project of another project, user or
// domain is closed: whatever the session kept for the old one. It answers
// a failure that must not stop the switch (empty when none); the switch
// goes on and the failure is left as the last error.
using SessionSwitch = std::function<std::string()>;

// From 750 on a project text "domain.project" is split at its first full
// stop; below, the whole text is the project. 0, 1 without a connection
// ("No ZephClient connection"), 2 with the reason as the last error.
// Raises what the object model raises while the project is opened.
std::int32_t LogIntoProject(std::string_view project_text, std::string_view user, std::string_view password,
                            const SessionSwitch& before_switch = {});

}  // namespace qv::flatapi
