#pragma once
// A write the object model refused because the record was busy (error
// 1002 in the low 16 bits) is tried once more after half a second of the
// process clock. A second refusal is raised with the object model's own
// message, so the host learns why the write failed.
#include <cstdint>

#include "flatapi/late_binding/automation_error.h"
#include "platform/system/clock.h"

namespace qv::flatapi {

inline constexpr unsigned long kRecordBusy = 1002;
inline constexpr DWORD kBusyPauseMs = 500;

inline bool RecordBusy(const AutomationError& failure) {
  return (static_cast<unsigned long>(failure.Code()) & 0xFFFFu) == kRecordBusy;
}

template <class Attempt>
std::int32_t RetryOnceWhenBusy(Attempt&& attempt) {
  try {
    return attempt();
  } catch (const AutomationError& failure) {
    if (!RecordBusy(failure)) throw;
  }
  qv::sys::SystemClock().Sleep(kBusyPauseMs);
  return attempt();
}

}  // namespace qv::flatapi
