// Kept apart so that only the module, which takes every object of the
// client's libraries, installs the creator when it is loaded; test programs
// install it themselves.
#include "client/framework/field_object/qv_field.h"

namespace {

[[gnu::constructor]] void InstallFieldObjectCreatorAtLoad() { InstallFieldObjectCreator(); }

}  // namespace
