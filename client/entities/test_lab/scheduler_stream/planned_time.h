#pragma once
// Texts of the test records that come from times: the planned date and
// time moved into the client's clock, and the run's result folder named
// after the server's time.
//
// The planned date and time are written in one fixed form, whatever the
// user's locale, so that the controller reads them alike on every machine:
// the date as "yyyy-mm-dd", the time of day as "hh:mm:ss", each number as
// a decimal with "." before its fraction ("45640", "0.0416666666666667").
#include <optional>
#include <string>

#include "platform/automation/types.h"

namespace qv::test_lab {

struct PlannedTime {
  // Empty when that part is 0.
  std::u16string date, dateNumber, time, timeNumber;
};

// A server date or time text as an automation date; 0 when it is empty or
// no date.
DATE ServerDateValue(std::u16string_view text);

// The planned date d and time t moved by (localNow - serverNow); nothing
// when d + t is 0 or the moved value is no calendar date.
std::optional<PlannedTime> MovePlannedTime(DATE d, DATE t, DATE localNow, DATE serverNow);

// "Run_" month "-" day "_" hour "-" minute "-" second, numbers without
// leading zeros; nothing when the value is no calendar date.
std::optional<std::u16string> RunResultDirName(DATE serverNow);

}  // namespace qv::test_lab
