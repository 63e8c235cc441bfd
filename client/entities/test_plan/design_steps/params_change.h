#pragma once
// The change of a step's parameters that a post tells the server
// ("PARAMS"): the parameters of the texts as loaded against those of the
// texts now, each name qualified by the owning test's id. Items: TYPE (the
// names whose type changed), DEL (gone), ADD (new), each a record of
// NAME_0, NAME_1 ...; IS_PARAM "N"/"Y" when the step lost its last or got
// its first parameter. Empty when nothing changed.
#include <string>
#include <string_view>

namespace qv::test_plan {

struct StepTexts {
  std::u16string_view description;
  std::u16string_view expected;
};

std::u16string ParamsChangeRecord(const StepTexts& before, const StepTexts& now, long testId);

}  // namespace qv::test_plan
