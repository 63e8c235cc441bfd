// Only the module, which takes every object of the client's libraries,
// installs the component factory class and the column maps its items
// update when it is loaded; test programs install what they need
// themselves.
#include "client/entities/business_components/components/column_maps.h"
#include "client/entities/business_components/components/component_factory.h"

namespace {

[[gnu::constructor]] void InstallComponentFactoryAtLoad() {
  RegisterComponentFactory();
  SetComponentColumnMaps(MakeComponentColumnMaps());
}

}  // namespace
