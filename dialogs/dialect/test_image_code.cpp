#include "dialogs/dialect/test_image_code.h"

#include <array>
#include <initializer_list>

#include "platform/text/case.h"
#include "shared/text/newline.h"
#include "shared/text/string_routines.h"

namespace qv::dialogs {

namespace {

// A type's codes without and with steps (the same when steps do not show).
struct TypeCodes {
  std::initializer_list<std::string_view> types;
  int without_steps;
  int with_steps;
};

int BusinessProcessCode(std::string_view status) {
  // Statuses may carry product titles; both sides are compared after the
  // replacement so that a renamed product still matches.
  const std::string shown = qv::shared::ReplaceTitlesAndNewLines(status);
  if (qv::text::EqualsNoCase(shown, qv::shared::ReplaceTitlesAndNewLines("Ready"))) return 19;
  if (qv::text::EqualsNoCase(shown, qv::shared::ReplaceTitlesAndNewLines("Error"))) return 20;
  return 21;
}

}  // namespace

int GetTestTypeImageCode(std::string_view type, std::string_view path, std::string_view status, int step_count) {
  const bool with_steps = step_count > 0;
  if (qv::shared::IsBlank(path)) return with_steps ? 2 : 1;
  static const std::array<TypeCodes, 15> kTypes{{
      {{"CS-BATCH"}, 5, 5},
      {{"CS-AUTOMATED"}, 3, 4},
      {{"MANUAL"}, 1, 2},
      {{"KOLV-TEST"}, 6, 7},
      {{"HF-SCENARIO"}, 8, 8},
      {{"DB-TEST"}, 9, 9},
      {{"PZ-AUTOMATED"}, 10, 10},
      {{"BRIGHT-MERE"}, 11, 11},
      {{"BRSAP-TESTCASE"}, 12, 12},
      {{"BRISKEL", "BRIGHTMERE_TEST", "Wendmark Workspace", "Wendmark Test"}, 13, 13},
      {{"JDX-SCENARIO"}, 15, 15},
      {{"JDX-TEST"}, 16, 16},
      {{"CTS"}, 14, 14},
      {{"KOLV-XP-TEST"}, 17, 18},
      {{"BUSINESS-PROCESS"}, -1, -1},
  }};
  for (const TypeCodes& codes : kTypes) {
    for (std::string_view name : codes.types) {
      if (!qv::text::EqualsNoCase(type, name)) continue;
      if (codes.without_steps < 0) return BusinessProcessCode(status);
      return with_steps ? codes.with_steps : codes.without_steps;
    }
  }
  return 0;
}

}  // namespace qv::dialogs
