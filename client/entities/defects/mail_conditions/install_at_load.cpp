// Kept apart, so that only the module, which takes every object of the
// client's libraries, installs the creator when it is loaded; test
// programs install it themselves.
#include "client/entities/defects/mail_conditions/mail_conditions.h"

namespace {

[[gnu::constructor]] void InstallMailConditionsAtLoad() { qv::mail::InstallMailConditions(); }

}  // namespace
