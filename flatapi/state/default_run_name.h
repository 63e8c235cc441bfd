#pragma once
#include <string>

namespace qv::flatapi {

// "Run " (translated) and the local time as month-day hour-minute-second,
// each without leading zeros: on 7 March at 09:05:12, "Run 3-7 9-5-12".
std::string DefaultRunName();

}  // namespace qv::flatapi
