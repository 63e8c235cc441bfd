// Kept apart, so that only the module, which takes every object of the
// client's libraries, installs the creator when it is loaded; test
// programs install it themselves.
#include "client/entities/test_plan/step_params/install.h"

namespace {

[[gnu::constructor]] void InstallTextParserAtLoad() { qv::test_plan::InstallTextParserCreator(); }

}  // namespace
