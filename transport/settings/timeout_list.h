#pragma once
// The named time-outs of a server-link object ("CONNECTION_TIMEOUT" and
// the like), in seconds. Each request names the one that bounds it.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::transport {

class TTimeoutList {
 public:
  using Entry = std::pair<std::u16string, int>;

  // Replaces the entry of the name (compared without regard to case), or
  // appends one, so that reading the settings again leaves no stale value.
  void Set(std::u16string_view name, int seconds);
  std::optional<int> Find(std::u16string_view name) const;
  const std::vector<Entry>& Entries() const { return entries_; }
  bool Empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
};

// The object's table of defaults and of lowest accepted values, in the
// order the settings are read.
inline constexpr std::u16string_view kConnectionTimeoutName = u"CONNECTION_TIMEOUT";
inline constexpr std::u16string_view kExcelReportTimeoutName = u"EXCEL_REPORT_CONNECTION_TIMEOUT";
const TTimeoutList& DefaultTimeouts();
const TTimeoutList& MinimumTimeouts();

}  // namespace qv::transport
