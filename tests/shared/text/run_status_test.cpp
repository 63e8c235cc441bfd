/*
 * Checks that UntranslateRunStatus maps three localized status names to their English ones by
 * comparing the whole text, so that English names, the empty text and a mere part of a name come
 * back unchanged.
 */
#include "shared/text/run_status.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace qv::shared {
namespace {

TEST(UntranslateRunStatus, LocalizedNamesBecomeTheServersOthersStay) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xE6\x88\x90\xE5\x8A\x9F", "Passed"},             // 成功
      {"\xE5\xA4\xB1\xE6\x95\x97", "Failed"},             // 失敗
      {"\xE6\x9C\xAA\xE5\xAE\x9F\xE8\xA1\x8C", "No Run"},  // 未実行
      {"Passed", "Passed"},
      {"passed", "passed"},
      {"", ""},
      {"\xE6\x88\x90", "\xE6\x88\x90"},  // part of a name
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(UntranslateRunStatus(given), expected) << given;
}

}  // namespace
}  // namespace qv::shared
