/*
 * Maps localized run-status names to English ones by a linear search through a fixed table,
 * returning a copy of the text when nothing matches.
 */
#include "shared/text/run_status.h"

#include <utility>

#include "platform/text/case.h"

namespace qv::shared {

std::string UntranslateRunStatus(std::string_view status) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"成功", "Passed"},
      {"失敗", "Failed"},
      {"未実行", "No Run"},
      {"未完了", "Not Completed"},
      {"該当なし", "N/A"},
  };
  for (const auto& [localized, english] : kNames) {
    if (qv::text::EqualsNoCase(status, localized)) return std::string(english);
  }
  return std::string(status);
}

}  // namespace qv::shared
