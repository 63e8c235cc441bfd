/*
 * Keeps named time-outs in a vector searched linearly, so Entries() yields them in the order the
 * names were first set.
 */
#include "transport/settings/timeout_list.h"

#include "platform/text/case.h"

namespace qv::transport {

void TTimeoutList::Set(std::u16string_view name, int seconds) {
  for (Entry& entry : entries_) {
    if (qv::text::EqualsNoCase(entry.first, name)) {
      entry.second = seconds;
      return;
    }
  }
  entries_.emplace_back(std::u16string(name), seconds);
}

std::optional<int> TTimeoutList::Find(std::u16string_view name) const {
  for (const Entry& entry : entries_)
    if (qv::text::EqualsNoCase(entry.first, name)) return entry.second;
  return std::nullopt;
}

// Built on the first call and const afterwards; the language makes the initialisation of a local
// static thread-safe.
const TTimeoutList& DefaultTimeouts() {
  static const TTimeoutList table = [] {
    TTimeoutList list;
    list.Set(kConnectionTimeoutName, 120);
    list.Set(kExcelReportTimeoutName, 240);
    return list;
  }();
  return table;
}

// Lower bounds, applied by ReadTimeouts: a stored connection time-out of 10 is raised to 40.
const TTimeoutList& MinimumTimeouts() {
  static const TTimeoutList table = [] {
    TTimeoutList list;
    list.Set(kConnectionTimeoutName, 40);
    list.Set(kExcelReportTimeoutName, 40);
    return list;
  }();
  return table;
}

}  // namespace qv::transport
