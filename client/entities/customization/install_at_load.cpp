// Kept apart from the customization, so that only the module, which takes
// every object of the client's libraries, installs it when it is loaded;
// test programs install it themselves.
#include "client/entities/customization/customization_maker.h"

namespace {

[[gnu::constructor]] void InstallCustomizationAtLoad() { qv::customization::InstallCustomization(); }

}  // namespace
